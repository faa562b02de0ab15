/*
 * Converts between UTF-8 bytes and code points, and counts or cuts text by characters.
 * ReadUtf8Char decides where a character ends; decoding, counting and cutting all step by its
 * Bytes, so they agree on malformed text too. As Bytes is at least 1, their loops always advance.
 */
#include "base/utf8.h"

namespace volmar {

namespace {

bool InRange(std::string_view text, std::size_t at, unsigned char low, unsigned char high)
{
    // A sequence cut off by the end of the text fails here: a final E2 82 becomes two stray bytes,
    // not a read past the end.
    if (at >= text.size())
        return false;
    const auto b = static_cast<unsigned char>(text[at]);
    return b >= low && b <= high;
}

// Bytes of the character at `at`; ASCII without the full read, since the
// names and lines these count are mostly ASCII.
std::size_t CharBytes(std::string_view text, std::size_t at)
{
    return static_cast<unsigned char>(text[at]) < 0x80 ? 1 : ReadUtf8Char(text, at).Bytes;
}

}  // namespace

Utf8Char ReadUtf8Char(std::string_view text, std::size_t at)
{
    const auto b0 = static_cast<unsigned char>(text[at]);
    if (b0 < 0x80)
        return {b0, 1, true};

    // The second byte's range excludes overlong forms (E0, F0), surrogates
    // (ED) and values above U+10FFFF (F4); later bytes are plain
    // continuation bytes. C0, C1 and F5..FF never start a sequence.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t code = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        code = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        code = b0 & 0x0Fu;
        low = b0 == 0xE0 ? 0xA0 : 0x80;
        high = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        code = b0 & 0x07u;
        low = b0 == 0xF0 ? 0x90 : 0x80;
        high = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
        // The defaults of Utf8Char are the answer for a stray byte: U+FFFD, one byte, not
        // well-formed.
        return {};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (!InRange(text, at + k, k == 1 ? low : 0x80, k == 1 ? high : 0xBF))
            return {};
        // Each continuation byte adds six bits. For E2 82 AC, code goes from 2 to 0x82 to 0x20AC,
        // the euro sign.
        code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3Fu);
    }
    return {code, length, true};
}

std::u32string DecodeUtf8(std::string_view text)
{
    std::u32string out;
    // Enough for any input, since each character takes at least one byte.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = ReadUtf8Char(text, i);
        out += c.Code;
        i += c.Bytes;
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t c)
{
    // Replaced before the length is chosen, so the result is the three bytes EF BF BD.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = ReplacementCharacter;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string EncodeUtf8(std::u32string_view text)
{
    std::string out;
    // Exact for ASCII only; other characters take two to four bytes and the string grows as
    // needed.
    out.reserve(text.size());
    for (char32_t c : text)
        AppendUtf8(out, c);
    return out;
}

std::size_t Utf8Length(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += CharBytes(text, i))
        ++count;
    return count;
}

std::string Utf8Left(std::string_view text, std::size_t maxChars)
{
    // i stops only at character boundaries: for C3 A4 62 and maxChars 1 it is 2. A maxChars beyond
    // the end gives the whole text.
    std::size_t i = 0;
    for (std::size_t n = 0; n < maxChars && i < text.size(); ++n)
        i += CharBytes(text, i);
    return std::string(text.substr(0, i));
}

}  // namespace volmar
