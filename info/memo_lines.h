// The lines of a text area as it displays them: a line that the area wraps
// at its right edge counts as several lines, each with the characters shown
// on it. Printing and tests take the lines this way.
#pragma once

#include <QStringList>

class QPlainTextEdit;

namespace volmar {

// The displayed lines of `memo`, first to last. A trailing empty line (the
// text ends with a line end) is not counted.
[[nodiscard]] QStringList DisplayedLines(const QPlainTextEdit& memo);

}  // namespace volmar
