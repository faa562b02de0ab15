#include "drives/format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace volmar {

namespace {

// Puts "." in front of every third character counted from the right end,
// walking over the whole text, blanks included.
std::string InsertSeparators(const std::string& digits)
{
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    int passed = 0;
    for (std::size_t i = digits.size(); i > 0; --i) {
        out.insert(out.begin(), digits[i - 1]);
        if (++passed == 3) {
            out.insert(out.begin(), '.');
            passed = 0;
        }
    }
    return out;
}

}  // namespace

std::string FormatThousands(std::int64_t value)
{
    // The magnitude of INT64_MIN does not fit int64, so work unsigned.
    const bool negative = value < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value)
                                             : static_cast<std::uint64_t>(value);
    std::string text = InsertSeparators(std::to_string(magnitude));
    TrimChar(text, '.', TrimStart);
    return negative ? "-" + text : text;
}

std::string FormatRealThousands(double value)
{
    if (!std::isfinite(value))
        return "0";
    const double rounded = std::round(value);
    if (std::fabs(rounded) < 9.2e18)
        return FormatThousands(static_cast<std::int64_t>(rounded));
    // Beyond 64 bits: group the digits of the printed whole number.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(rounded));
    std::string text = InsertSeparators(buffer);
    TrimChar(text, '.', TrimStart);
    return rounded < 0 ? "-" + text : text;
}

std::int64_t PercentOf(std::int64_t total, std::int64_t part)
{
    const std::int64_t divisor = total == 0 ? 1 : total;
    // 128-bit intermediate: part x 100 overflows 64 bits for parts above 92 PB.
    const __int128 quotient = static_cast<__int128>(part) * 100 / divisor;
    if (quotient > INT64_MAX)
        return INT64_MAX;
    return quotient < INT64_MIN ? INT64_MIN : static_cast<std::int64_t>(quotient);
}

std::string FormatPercent(std::int64_t total, std::int64_t part)
{
    return FormatThousands(PercentOf(total, part)) + "%";
}

std::string PadLeft(const std::string& text, int width)
{
    const auto length = static_cast<int>(Utf8Length(text));
    if (length >= width)
        return text;
    int blanks = width - length;
    if (blanks > 44)
        blanks = 44;
    return std::string(static_cast<std::size_t>(blanks), ' ') + text;
}

std::string RepeatChar(const std::string& character, int count)
{
    std::string out;
    if (count <= 0)
        return out;
    out.reserve(character.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out += character;
    return out;
}

std::string RepeatChar(char character, int count)
{
    return count > 0 ? std::string(static_cast<std::size_t>(count), character) : std::string();
}

void TrimChar(std::string& text, char character, int mode)
{
    const bool fromStart = mode == TrimStart || mode == TrimBoth;
    const bool fromEnd = mode == TrimEnd || mode == TrimBoth;
    if (!fromStart && !fromEnd)
        return;
    std::size_t begin = 0;
    std::size_t end = text.size();
    if (fromStart)
        while (begin < end && text[begin] == character)
            ++begin;
    if (fromEnd)
        while (end > begin && text[end - 1] == character)
            --end;
    text = text.substr(begin, end - begin);
}

std::int64_t RoundUpToMultiple(std::int64_t multiple, std::int64_t value)
{
    if (multiple <= 0)
        return value;
    // 128 bits hold the rounded value of any 64-bit size; it is then held
    // at the largest 64-bit value instead of wrapping.
    const __int128 rounded = static_cast<__int128>(value)
        + (static_cast<__int128>(multiple) - value % multiple) % multiple;
    return rounded > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(rounded);
}

}  // namespace volmar
