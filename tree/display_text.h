// Display texts of the tree analysis. Names are kept as the bytes the file
// system holds; what is shown is their UTF-8 reading (a byte that is not
// UTF-8 shows as the replacement character), and every shown path or line is
// cut to 255 characters. Paths used for reading are never cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace volmar {

// The longest text a path panel or a tree line shows, in characters.
inline constexpr std::size_t MaxDisplayChars = 255;

// `bytes` as valid UTF-8 on one line that shows what it holds: every byte
// that does not belong to a well-formed sequence, every control character
// (line feed, tab, ...) and every bidirectional formatting character
// (U+202A..U+202E, U+2066..U+2069, U+200E, U+200F, U+061C) becomes U+FFFD.
[[nodiscard]] std::string DisplayName(std::string_view bytes);
// The same, appended to `shown`.
void AppendDisplayName(std::string& shown, std::string_view bytes);

// `text` (valid UTF-8) cut to at most MaxDisplayChars characters.
[[nodiscard]] std::string DisplayCut(const std::string& text);
// The same, in place.
void CutForDisplay(std::string& text);

// Appends `separator` to the shown path `path`, unless it ends with it (a
// saved scan's root "/" is followed by the names at once).
void AppendSeparator(std::string& path, char separator);

}  // namespace volmar
