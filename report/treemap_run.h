// `volmar-report --treemap OUT.html ZIEL [--compare ALT]`: the picture of a
// tree for a browser, one self-contained HTML page, or with OUT.svg the
// plain picture. ZIEL and ALT are drives, directories or saved scans; the
// tree is read once, by the same scan as every other report.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace volmar {

// Writes the page or picture of `target` to `file` ("-": standard output,
// as HTML), compared with `compareOld` when given. Exit code 0; 1 when the
// file could not be written whole or a directory could not be read whole
// (each named on `err`, the picture showing what was read); 2 when a side
// cannot be read.
int RunTreemap(const std::string& target, const std::string& file, const std::optional<std::string>& compareOld,
               std::ostream& err);

}  // namespace volmar
