// `volmar-report --compare OLD [NEW]`: where the space went between two
// states of a tree. Each side is a saved scan, a directory or a drive; with
// no NEW, OLD is a saved scan and is compared with its root as it is now.
//
// The list names the branches whose bytes (as stored) or files changed,
// biggest change first. A branch whose change is exactly that of one of its
// subdirectories (bytes and files alike) is left out: that subdirectory, or
// one below it, is where the change happened, so the list points at the
// place and not at every directory above it.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "saved/branch_sums.h"

namespace volmar {

inline constexpr int DefaultCompareTop = 20;

// One listed branch: its sums on both sides; a side on which the branch
// does not exist has None.
struct BranchChange {
    std::uint32_t Old = BranchSums::None;
    std::uint32_t New = BranchSums::None;
    std::int64_t BytesThen = 0;
    std::int64_t BytesNow = 0;
    std::int64_t FilesThen = 0;
    std::int64_t FilesNow = 0;
};

// The `top` branches of most change between `old` and `now`, biggest first
// (by the size of the byte change, then of the file change, then in tree
// order).
[[nodiscard]] std::vector<BranchChange> CompareBranches(const BranchSums& old, const BranchSums& now, int top);

// The path of a listed branch: the root's name and the names below it,
// joined by "/", as shown on one line.
[[nodiscard]] std::string BranchPath(const BranchSums& sums, std::uint32_t i);

// Prints the list and its closing line of totals.
void PrintComparison(std::ostream& out, const BranchSums& old, const BranchSums& now,
                     const std::vector<BranchChange>& changes);

}  // namespace volmar
