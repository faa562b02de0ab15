/*
 * Turns numbers into the texts of the tables: digits grouped with dots, percentages and cells
 * padded on the left. Grouping takes two steps, since InsertSeparators can leave a dot in front
 * that TrimChar then removes. Percentages and rounding rely on saturating arithmetic instead of
 * plain 64-bit products.
 */
#include "drives/format.h"

#include <cstdint>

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
        // The dot is set as soon as three characters have passed, even when none follow: "123456"
        // becomes ".123.456", so callers must trim the start.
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
    // For -1234 the cast wraps to 2^64 - 1234, and subtracting that from 0 gives 1234.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value)
                                             : static_cast<std::uint64_t>(value);
    std::string text = InsertSeparators(std::to_string(magnitude));
    TrimChar(text, '.', TrimStart);
    // The sign is added last; grouped along with the digits, "-123" would become "-.123", which
    // the trim would not mend.
    return negative ? "-" + text : text;
}

std::string FormatRealThousands(const ByteSum& value)
{
    std::string text = InsertSeparators(value.Digits());
    TrimChar(text, '.', TrimStart);
    return text;
}

std::int64_t PercentOf(std::int64_t total, std::int64_t part)
{
    // Exact: part x 100 overflows 64 bits for parts above 92 PB.
    return SaturatingMultiplyDivide(part, 100, total);
}

std::string FormatPercent(std::int64_t total, std::int64_t part)
{
    return FormatThousands(PercentOf(total, part)) + "%";
}

std::string PadLeft(const std::string& text, int width)
{
    // Width counts characters, not bytes: "Größe" has 5 characters in 7 bytes and gets 3 blanks
    // for width 8.
    const auto length = static_cast<int>(Utf8Length(text));
    if (length >= width)
        return text;
    int blanks = width - length;
    // At most 44 blanks are added, so a short text can stay narrower than a large `width`.
    if (blanks > 44)
        blanks = 44;
    return std::string(static_cast<std::size_t>(blanks), ' ') + text;
}

// Takes a string so that a character of several UTF-8 bytes can be repeated.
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
    // A mode other than the three known ones leaves the text as it is.
    if (!fromStart && !fromEnd)
        return;
    std::size_t begin = 0;
    std::size_t end = text.size();
    if (fromStart)
        while (begin < end && text[begin] == character)
            ++begin;
    // Stops at `begin`, so a text made up only of `character` ends empty.
    if (fromEnd)
        while (end > begin && text[end - 1] == character)
            --end;
    text = text.substr(begin, end - begin);
}

std::int64_t RoundUpToMultiple(std::int64_t multiple, std::int64_t value)
{
    return SaturatingRoundUp(multiple, value);
}

}  // namespace volmar
