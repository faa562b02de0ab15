#include "tree/display_text.h"

#include "drives/format.h"

namespace volmar {

namespace {

// Length of the well-formed UTF-8 sequence at `i`, 0 when there is none.
std::size_t WellFormedLength(std::string_view s, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return 1;
    auto continuation = [&](std::size_t k, unsigned char low = 0x80, unsigned char high = 0xBF) {
        if (i + k >= s.size())
            return false;
        const auto b = static_cast<unsigned char>(s[i + k]);
        return b >= low && b <= high;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const unsigned char low = b0 == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        const unsigned char high = b0 == 0xED ? 0x9F : 0xBF; // no surrogates
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const unsigned char low = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = b0 == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

// Whether the well-formed sequence of `n` bytes at `i` is a control
// character (C0, DEL or C1): a line feed or tab in a name would break a
// one-line text apart.
bool IsControl(std::string_view s, std::size_t i, std::size_t n)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (n == 1)
        return b0 < 0x20 || b0 == 0x7F;
    return n == 2 && b0 == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0;
}

bool IsPlainAscii(unsigned char b)
{
    return b >= 0x20 && b < 0x7F;
}

}  // namespace

std::string DisplayName(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size() && IsPlainAscii(static_cast<unsigned char>(bytes[i])))
        ++i;
    if (i == bytes.size())
        return std::string(bytes);

    std::string shown(bytes.substr(0, i));
    while (i < bytes.size()) {
        const std::size_t n = WellFormedLength(bytes, i);
        if (n == 0 || IsControl(bytes, i, n)) {
            shown += "\xEF\xBF\xBD";
            i += n == 0 ? 1 : n;
        } else {
            shown.append(bytes.substr(i, n));
            i += n;
        }
    }
    return shown;
}

std::string DisplayCut(const std::string& text)
{
    if (text.size() <= MaxDisplayChars)
        return text;
    return Utf8Left(text, MaxDisplayChars);
}

}  // namespace volmar
