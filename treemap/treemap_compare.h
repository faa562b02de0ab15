// The picture against an older state of the same tree (a saved scan):
// every directory of the newer tree matched by its path with one of the
// older, and whether its branch and its own files grew, shrank, are new or
// stayed as they were. Sizes are the bytes as stored, as `volmar-report
// --compare` counts them, so that a saved scan of another program (which
// knows no cluster size) compares with a live drive without rounding
// showing as change.
#pragma once

#include <cstdint>
#include <vector>

#include "tree/directory_table.h"
#include "treemap/treemap_data.h"

namespace volmar {

enum class Change : std::uint8_t { Unchanged, Grown, Shrunk, New };

inline constexpr std::uint32_t NoMatch = 0xFFFFFFFFu;

// Legend texts and colours (0xRRGGBB) of the states.
[[nodiscard]] const char* ChangeLabel(Change change);
[[nodiscard]] std::uint32_t ChangeColour(Change change);

struct TreemapComparison {
    std::vector<std::uint32_t> OldOf; // per directory of the newer tree: its match, or NoMatch
    std::vector<Change> Branch;       // per directory: its whole branch
    std::vector<Change> Own;          // per directory: its own files
    // The sums of the change, each a size, from the directories' own files:
    // what grew in directories of both states, what shrank there, what lies
    // in directories that are new, and what lay in directories now gone.
    std::int64_t GrownBytes = 0;
    std::int64_t ShrunkBytes = 0;
    std::int64_t NewBytes = 0;
    std::int64_t RemovedBytes = 0;
    std::int64_t NewDirectories = 0;
    std::int64_t RemovedDirectories = 0;
    // Where the most grew: the deepest directory that holds at least half
    // of the growth of its parent, from the root down; NoMatch when nothing
    // grew.
    std::uint32_t LargestGrowth = NoMatch;
    std::int64_t LargestGrowthBytes = 0;
};

// Compares the tree `now` (its table `nowTable`) with the older `old`. The
// two roots always match, whatever their names.
[[nodiscard]] TreemapComparison CompareTreemaps(const DirectoryTable& nowTable, const TreemapData& now,
                                                const DirectoryTable& oldTable, const TreemapData& old);

// The change of the branch of directory `i` in bytes as stored.
[[nodiscard]] std::int64_t BranchGrowth(const TreemapComparison& comparison, const TreemapData& now,
                                        const TreemapData& old, std::uint32_t i);

// The state of the kept file `n` of directory `i`: found among the older
// directory's kept files, by its bytes on disk; otherwise new where the
// older directory kept all its files or is itself new, and else that of
// its directory's own files.
[[nodiscard]] Change FileChange(const TreemapComparison& comparison, const TreemapData& now,
                                const TreemapData& old, std::uint32_t i, std::uint32_t n);

}  // namespace volmar
