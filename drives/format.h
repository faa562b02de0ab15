// Number and text formatting shared by the drive tables, the tree window and
// the order sheet. Every number VOLMAR shows is a whole number with "." between
// groups of three digits and no decimals; per-cent values are whole numbers,
// truncated. Texts are UTF-8; widths and lengths count characters (code points),
// not bytes, so that labels such as "Daten-ü" line up like any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/utf8.h"  // Utf8Length, Utf8Left: widths count characters
#include "drives/saturating.h"

namespace volmar {

// Decimal text of `value` with "." in front of every third digit from the
// right: 1234567 gives "1.234.567", -1234 gives "-1.234".
[[nodiscard]] std::string FormatThousands(std::int64_t value);

// Like FormatThousands for an exact sum of bytes of any size: 5000000000
// gives "5.000.000.000", the largest sum (2^128 - 1) its own 39 digits.
[[nodiscard]] std::string FormatRealThousands(const ByteSum& value);

// Share of `part` in `total` in per cent, truncated toward zero and computed
// exactly. A total of 0 counts as 1, so (0, 5) gives 500.
[[nodiscard]] std::int64_t PercentOf(std::int64_t total, std::int64_t part);

// PercentOf as "NN%": (0, 5) gives "500%".
[[nodiscard]] std::string FormatPercent(std::int64_t total, std::int64_t part);

// `text` right-aligned with blanks in a field of `width` characters; a text
// that is already as long or longer comes back unchanged (never cut). At most
// 44 blanks are added.
[[nodiscard]] std::string PadLeft(const std::string& text, int width);

// `count` copies of `character` (a single UTF-8 character such as "─").
[[nodiscard]] std::string RepeatChar(const std::string& character, int count);
[[nodiscard]] std::string RepeatChar(char character, int count);

// Which ends TrimChar works on; any other mode changes nothing.
enum TrimMode : int { TrimStart = 2, TrimEnd = 3, TrimBoth = 4 };

// Removes every `character` from the ends of `text` that `mode` names,
// in place: 2 the start, 3 the end, 4 both.
void TrimChar(std::string& text, char character, int mode);

// Bytes a file of `value` bytes occupies on disk when space is handed out in
// whole clusters of `multiple` bytes; a value that would round beyond the
// largest 64-bit value is held at it. The remainder is the truncating one,
// so a negative value is rounded toward zero. A `multiple` of 0 or less
// rounds nothing: the value comes back as it is.
[[nodiscard]] std::int64_t RoundUpToMultiple(std::int64_t multiple, std::int64_t value);

}  // namespace volmar
