// The tree of a drive or directory as an export file in ncdu's JSON format
// (the format of `ncdu -o`, which `ncdu -f` and `gdu -f` read), for
// `volmar-report --tree ZIEL --export DATEI`.
//
// The export walks the tree through the same directory lister as the scan, so
// it holds exactly the entries the scan counts: one file system, no link
// followed, an unreadable directory written with its read error. It is
// written while the tree is read: memory grows with the depth of the tree,
// not with its size.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "tree/directory_listing.h"

namespace volmar {

struct ExportOutcome {
    bool written = false; // every byte reached the file
    int writeError = 0;   // errno of the failed write when not
};

// Writes the tree below the directory `reader` lists, `rootName` being the
// name the file gives its top directory (its absolute path), to the open
// descriptor `fd`. `rootPath` is opened once more for the details the lister
// does not give (disk usage, device, inode, link count). A `clusterSize` of
// 0 or more is recorded in the metadata, so that reading the file back
// rounds to the clusters of the scanned drive.
[[nodiscard]] ExportOutcome WriteTreeExport(DirectoryReader& reader, const std::string& rootPath,
                                            const std::string& rootName, int fd, std::int64_t clusterSize = -1);

// The whole of `volmar-report --tree TARGET --export FILE` ("-": standard
// output). Returns the exit code: 0 written, 1 the file could not be written
// (whole), 2 the target cannot be read; the reason goes in one line to `err`.
int RunTreeExport(const std::string& target, const std::string& file, std::ostream& err);

}  // namespace volmar
