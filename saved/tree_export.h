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
#include <vector>

#include "listing/directory_listing.h"

namespace volmar {

struct ExportOutcome {
    bool Written = false; // every byte reached the file
    int WriteError = 0;   // errno of the failed write when not
    // The directories that could not be read whole, marked "read_error" in
    // the file.
    struct UnreadPath {
        std::string Path;
        int Error = 0;
        bool Opened = false; // false: could not be opened; true: its listing ended short
    };
    std::vector<UnreadPath> Unread;
};

// Writes the tree below the directory `reader` lists, `rootName` being the
// name the file gives its top directory (its absolute path), to the open
// descriptor `fd`. Every entry is written from the facts the lister handed
// out with it; only the top directory `rootPath` is looked at by its path.
// Each directory is read whole before it is written (the format says in its
// first object whether it could be read to its end), so memory grows with
// the listings along one path of the tree, not with the tree.
// A `clusterSize` of 0 or more is recorded in the metadata, so that reading
// the file back rounds to the clusters of the scanned drive.
[[nodiscard]] ExportOutcome WriteTreeExport(DirectoryReader& reader, const std::string& rootPath,
                                            const std::string& rootName, int fd, std::int64_t clusterSize = -1);

}  // namespace volmar
