// The du-like listing of volmar-report: one line per directory (and with
// --all per file) with its size, its number of files and its path, the
// biggest first. The sizes are du's: the space the allocated blocks take
// unless the apparent size is asked for, a directory's own blocks counted,
// a file of several hard links counted once, so that each line's size is
// the one du prints for that path with the same options.
//
// The tree is walked through a directory lister in the order du walks it
// (each directory's entries in the order the file system gives, a
// subdirectory entered where it is met), so that the name of a hard link
// that counts is the one du counts too.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "listing/directory_listing.h"
#include "report/du_sizes.h"

namespace volmar {

enum class ListingOrder : std::uint8_t { Size, Name, Files };

// What the listing is asked for.
struct DuListingOptions {
    std::string Target;          // a drive designation, a directory or a saved scan
    bool SavedScan = false;      // the target is a saved scan, whatever it looks like (-f)
    int MaxDepth = -1;           // deepest level listed below the target; -1: every level
    bool All = false;            // files get lines too
    bool ApparentSize = false;   // the sizes as stored instead of the blocks taken
    bool CountLinks = false;     // every name of a hard-linked file counts
    SizeStyle Style = SizeStyle::Kibibytes;
    bool NullLines = false;      // lines end with NUL instead of a line feed
    std::int64_t Threshold = 0;  // du's -t: positive at least, negative at most that many bytes
    ExcludePatterns Excludes;
    ListingOrder Order = ListingOrder::Size;
};

// One line of the listing. Directories get theirs before their contents,
// so a line's directory always stands before it.
struct ListingLine {
    std::int64_t Bytes = 0;
    std::int64_t Files = 0;      // files in it and below it; 1 for a file's own line
    std::size_t PathOffset = 0;  // the path in ListingResult::Paths
    std::size_t PathLength = 0;
    bool Shown = false;          // passes the threshold (a directory kept for its path may not)
};

struct ListingResult {
    std::vector<ListingLine> Lines;
    std::string Paths;
    // The directories that could not be read whole: they count with what
    // was read of them.
    struct UnreadPath {
        std::string Path;
        int Error = 0;
        bool Opened = false; // false: could not be opened; true: its listing ended short
    };
    std::vector<UnreadPath> Unread;

    [[nodiscard]] std::string_view Path(const ListingLine& line) const
    {
        return std::string_view(Paths.data() + line.PathOffset, line.PathLength);
    }
};

// Walks the tree below `root` (the reader of `rootPath`, whose own facts are
// `rootFacts`) and gathers the lines `options` ask for.
[[nodiscard]] ListingResult WalkListing(DirectoryReader& root, const DirectoryItem& rootFacts,
                                        const std::string& rootPath, const DuListingOptions& options);

// Writes the shown lines in the order `options` ask: "SIZE\tFILES\tPATH"
// and a line feed or NUL.
void PrintListing(const ListingResult& result, const DuListingOptions& options, std::ostream& out);

// The whole of the listing of `options.Target`; returns the exit code: 0
// listed, 1 a directory could not be read whole (named on `err`, the lines
// counting what was read), 2 the target cannot be read (one line on `err`).
int RunDuListing(const DuListingOptions& options, std::ostream& out, std::ostream& err);

}  // namespace volmar
