// `volmar-report --tree ZIEL --export DATEI`: the export of a drive or
// directory to a file or standard output, with the program's exit codes.
#pragma once

#include <ostream>
#include <string>

namespace volmar {

// The whole of `volmar-report --tree TARGET --export FILE` ("-": standard
// output). Returns the exit code: 0 written, 1 the file could not be written
// (whole) or a directory could not be read whole (each named in a line of
// its own on `err`, the file holding what was read), 2 the target cannot be
// read; the reason goes in one line to `err`. The file is compressed by its
// name's ending (".gz" gzip, ".zst" zstd), or with zstd when `compress`; a
// file is replaced only once it is complete (see base/replacing_file.h).
int RunTreeExport(const std::string& target, const std::string& file, bool compress, std::ostream& err);

}  // namespace volmar
