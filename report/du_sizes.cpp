/*
 * Writes byte counts in the chosen style, reads thresholds back from text, and matches paths
 * against exclusion patterns. Formatting and parsing use whole numbers only, so no size passes
 * through floating point. The pattern methods share one list: AddLines appends to it, and Excludes
 * tries its entries until one matches.
 */
#include "report/du_sizes.h"

#include <fnmatch.h>
#include <cctype>
#include <charconv>
#include <limits>

namespace volmar {

namespace {

constexpr char BinaryPowers[] = "KMGTPE";
constexpr char DecimalPowers[] = "kMGTPE";

// `bytes` in powers of `base`, rounded up to one decimal below 10 and to a
// whole number above, the unit growing when the rounding reaches `base`.
[[nodiscard]] std::string HumanSize(std::uint64_t bytes, std::uint64_t base, const char* powers)
{
    if (bytes < base)
        return std::to_string(bytes);
    int exponent = 0;
    // 128 bits are needed because the loop test can reach 1024^7 = 2^70, and the byte count times
    // 10 can exceed 64 bits as well.
    unsigned __int128 unit = 1;
    while (bytes / (unit * base) >= 1 && exponent < 6) {
        unit *= base;
        ++exponent;
    }
    const auto ceilDiv = [](unsigned __int128 a, unsigned __int128 b) { return (a + b - 1) / b; };
    // Works in tenths, rounded up: 1025 bytes give 10250 / 1024, so 11 tenths and "1.1K". 10138
    // bytes give 100 tenths, which is no longer below 10, and come out as "10K" below.
    const unsigned __int128 tenths = ceilDiv(static_cast<unsigned __int128>(bytes) * 10, unit);
    if (tenths < 100) {
        const auto whole = static_cast<unsigned>(tenths / 10);
        const auto decimal = static_cast<unsigned>(tenths % 10);
        return std::to_string(whole) + "." + std::to_string(decimal) + powers[exponent - 1];
    }
    const unsigned __int128 whole = ceilDiv(bytes, unit);
    // Rounding up can fill the unit: 1048575 bytes are 1023.99... K, hence 1024, and are written
    // "1.0M". powers[exponent] is already the next letter, as the current one is at exponent - 1.
    if (whole >= base && exponent < 6)
        return std::string("1.0") + powers[exponent];
    return std::to_string(static_cast<std::uint64_t>(whole)) + powers[exponent - 1];
}

}  // namespace

std::string FormatDuSize(std::uint64_t bytes, SizeStyle style)
{
    switch (style) {
    case SizeStyle::Bytes:
        return std::to_string(bytes);
    case SizeStyle::Binary:
        return HumanSize(bytes, 1024, BinaryPowers);
    case SizeStyle::Decimal:
        return HumanSize(bytes, 1000, DecimalPowers);
    case SizeStyle::Kibibytes:
        break;
    }
    // Adding the remainder's block separately avoids the overflow that bytes + 1023 would have
    // near the top of the range; 0 stays 0 and 1025 gives 2.
    return std::to_string(bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0));
}

bool ParseDuThreshold(std::string_view text, std::int64_t& threshold)
{
    const bool negative = !text.empty() && text.front() == '-';
    // The sign is removed here because from_chars accepts none for an unsigned type; a second
    // sign, as in "--5", therefore fails.
    if (negative || (!text.empty() && text.front() == '+'))
        text.remove_prefix(1);
    std::uint64_t amount = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), amount);
    if (ec != std::errc{} || end == text.data())
        return false;
    std::string_view suffix(end, static_cast<std::size_t>(text.data() + text.size() - end));
    int power = 0;
    std::uint64_t base = 1024;
    if (!suffix.empty()) {
        static constexpr std::string_view Letters = "KMGTPE";
        const char letter = suffix.front() == 'k' ? 'K' : suffix.front() == 'm' ? 'M' : suffix.front();
        const std::size_t at = Letters.find(letter);
        if (at == std::string_view::npos)
            return false;
        power = static_cast<int>(at) + 1;
        suffix.remove_prefix(1);
        // "10K" and "10KiB" give 10240, "10KB" gives 10000. A bare "B" has already failed, since
        // it is not among the letters.
        if (suffix == "B")
            base = 1000;
        else if (!suffix.empty() && suffix != "iB")
            return false;
    }
    constexpr std::uint64_t Limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (int p = 0; p < power; ++p) {
        // Tested before multiplying, so the product cannot wrap: "7E" fits, while "8E" would be
        // 2^63 and is refused.
        if (amount > Limit / base)
            return false;
        amount *= base;
    }
    if (amount > Limit || (negative && amount == 0))
        return false;
    // Written only on success, so a failed call leaves the caller's value alone. The limit keeps
    // the amount within int64_t, so negating it cannot overflow.
    threshold = negative ? -static_cast<std::int64_t>(amount) : static_cast<std::int64_t>(amount);
    return true;
}

void ExcludePatterns::AddLines(std::string_view content)
{
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        // A last line without a line feed takes all that remains, which ends the loop.
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        // This also strips the carriage return of CRLF files; blanks at the start stay part of the
        // pattern. The cast matters because isspace is undefined for negative char values.
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.remove_suffix(1);
        if (!line.empty())
            m_patterns.emplace_back(line);
    }
}

bool ExcludePatterns::Excludes(const std::string& path) const
{
    for (const std::string& pattern : m_patterns) {
        if (::fnmatch(pattern.c_str(), path.c_str(), 0) == 0)
            return true;
        // For "/src/a.o" the tails are "src/a.o" and "a.o", so the pattern "a.o" matches at any
        // depth. Empty tails and those starting with another "/" are skipped, so "x//y" yields
        // only "y".
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            if (slash + 1 < path.size() && path[slash + 1] != '/'
                && ::fnmatch(pattern.c_str(), path.c_str() + slash + 1, 0) == 0)
                return true;
    }
    return false;
}

}  // namespace volmar
