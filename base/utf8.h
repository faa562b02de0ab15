// The one UTF-8 reader and writer of VOLMAR. File names, labels and sheet
// texts are byte strings that are meant to be UTF-8 but need not be; every
// part of the program reads them by the same rule, so that a count of
// characters here is the count of characters Qt draws.
//
// The rule: a well-formed sequence (no overlong form, no surrogate, nothing
// above U+10FFFF) is one character; every other byte is one character of its
// own, read as U+FFFD. So E0 80 80 is three characters, exactly as
// QString::fromUtf8 reads it. Nothing here depends on Qt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace volmar {

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

// One character read from a UTF-8 text.
struct Utf8Char {
    char32_t Code = ReplacementCharacter;  // U+FFFD for a byte that is not UTF-8
    std::size_t Bytes = 1;                 // bytes it takes in the text, at least 1
    bool WellFormed = false;               // false: a stray byte read as U+FFFD
};

// The character that starts at byte `at` of `text`; `at` must be less than
// text.size(). A byte that does not start a well-formed sequence gives
// U+FFFD with Bytes 1, so the next read starts at the byte after it.
[[nodiscard]] Utf8Char ReadUtf8Char(std::string_view text, std::size_t at);

// The characters of `text`, each stray byte as one U+FFFD.
[[nodiscard]] std::u32string DecodeUtf8(std::string_view text);

// Appends the UTF-8 form of `code` to `out`; a surrogate or a value above
// U+10FFFF, which has no UTF-8 form, is written as U+FFFD.
void AppendUtf8(std::string& out, char32_t code);

// The UTF-8 form of `text`, by AppendUtf8 for every character.
[[nodiscard]] std::string EncodeUtf8(std::u32string_view text);

// Whether `code` is a bidirectional formatting character (the embeddings
// and overrides U+202A..U+202E, the isolates U+2066..U+2069 and the marks
// U+200E, U+200F, U+061C). Shown as it is inside a name or label, such a
// character reorders the rest of its line, so "\u202Ertl" reads "ltr".
[[nodiscard]] constexpr bool IsBidiFormatting(char32_t code)
{
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) || code == 0x200E
        || code == 0x200F || code == 0x061C;
}

// Number of characters of `text` by the rule above.
[[nodiscard]] std::size_t Utf8Length(std::string_view text);

// The first `maxChars` characters of `text` as its own bytes (stray bytes
// stay as they are); never cut inside a well-formed sequence.
[[nodiscard]] std::string Utf8Left(std::string_view text, std::size_t maxChars);

}  // namespace volmar
