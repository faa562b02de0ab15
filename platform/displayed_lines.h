// The lines of a text area as it displays them: a paragraph that the area
// wraps at its right edge counts as several lines, each with the characters
// shown on it. A line separator (U+2028, which a paste can bring in) ends
// its displayed line and is not part of that line's text, so it never
// reaches the paper as a stray glyph. A trailing empty line (the text ends
// with a line end) is not counted. Printing and tests take the lines so.
#pragma once

#include <QStringList>

class QPlainTextEdit;

namespace volmar {

// The displayed lines of `memo`, first to last, at the width the memo has
// now (a memo that was never shown must be given its size first).
[[nodiscard]] QStringList DisplayedLines(const QPlainTextEdit& memo);

}  // namespace volmar
