// The tree of a drive or directory as an export file in ncdu's JSON format
// (the format of `ncdu -o`, which `ncdu -f` and `gdu -f` read), for
// `volmar-report --tree ZIEL --export DATEI`.
//
// The export walks the tree through the same directory lister as the scan, so
// it holds exactly the entries the scan counts: one file system, no link
// followed, an unreadable directory written with its read error. It is
// written while the tree is read: memory grows with neither the size of the
// tree nor the width of a directory.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "listing/directory_listing.h"
#include "saved/export_stream.h"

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

// Where an export goes, as far as the walk needs to know it: the folder of
// its temporary file of listings ("": the system's folder of temporary
// files) and the file being written, which the walk leaves out where it
// meets it in the tree (device and inode; 0: none).
struct ExportPlace {
    std::string SpoolFolder;
    std::uint64_t OwnDevice = 0;
    std::uint64_t OwnInode = 0;
};

// Writes the tree below the directory `reader` lists, `rootName` being the
// name the file gives its top directory (its absolute path), to `stream`.
// Every entry is written from the facts the lister handed out with it; only
// the top directory `rootPath` is looked at by its path. The entries of each
// directory are written in the order the lister handed them out, each
// subdirectory where it was met, so that a scan of the file meets
// everything in the order a scan of the tree did. Each directory is read
// whole before it is written (the format says in its first object whether
// it could be read to its end); what is held of its listing beyond a few
// megabyte waits in an unnamed temporary file in the SpoolFolder of `place`,
// so memory stays bounded however wide a directory is.
// A `clusterSize` of 0 or more is recorded in the metadata, so that reading
// the file back rounds to the clusters of the scanned drive.
[[nodiscard]] ExportOutcome WriteTreeExport(DirectoryReader& reader, const std::string& rootPath,
                                            const std::string& rootName, ExportStream& stream,
                                            const ExportPlace& place = {}, std::int64_t clusterSize = -1);

}  // namespace volmar
