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

// How the comparison is printed: text columns for a person, or CSV and JSON
// for a script (see PrintComparisonCsv, PrintComparisonJson).
enum class CompareFormat { Text, Csv, Json };

// One listed branch: its sums on both sides; a side on which the branch
// does not exist has None. The sums are exact (ByteSum).
struct BranchChange {
    std::uint32_t Old = BranchSums::None;
    std::uint32_t New = BranchSums::None;
    ByteSum BytesThen;
    ByteSum BytesNow;
    std::int64_t FilesThen = 0;
    std::int64_t FilesNow = 0;
};

// One side of a comparison as the machine-readable forms name it: the
// target as given ("-" for standard input), the time a saved scan was taken
// (0: a live side or none recorded) and its sums.
struct ComparedSide {
    std::string Source;
    std::uint64_t Timestamp = 0;
    bool Saved = false;
    const BranchSums* Sums = nullptr;
};

// The `top` branches of most change between `old` and `now`, biggest first
// (by the size of the byte change, then of the file change, then in tree
// order). A branch whose bytes changed by less than `minChange` is left out
// before the `top` are chosen.
[[nodiscard]] std::vector<BranchChange> CompareBranches(const BranchSums& old, const BranchSums& now, int top,
                                                        ByteSum minChange = ByteSum());

// The path of a listed branch: the root's name and the names below it,
// joined by "/", as shown on one line.
[[nodiscard]] std::string BranchPath(const BranchSums& sums, std::uint32_t i);

// A signed difference as text: "+1.234", "-5", "0" (`separators` false:
// without the "." between groups, as CSV and JSON want it).
[[nodiscard]] std::string SignedChange(ByteSum now, ByteSum then, bool separators = true);
[[nodiscard]] std::string SignedChange(std::int64_t now, std::int64_t then, bool separators = true);

// Prints the list and its closing line of totals.
void PrintComparison(std::ostream& out, const BranchSums& old, const BranchSums& now,
                     const std::vector<BranchChange>& changes);

// The same list as CSV (RFC 4180: a header line, comma-separated fields,
// a field with a comma, quote or line break quoted), one line a branch and
// a last line for the whole tree (state "total"). Numbers are plain digits.
void PrintComparisonCsv(std::ostream& out, const ComparedSide& old, const ComparedSide& now,
                        const std::vector<BranchChange>& changes);

// The same as one JSON object: both sides, the totals, the branches and the
// directories that could not be read whole. Paths are valid UTF-8 (a byte
// that is not UTF-8 as U+FFFD); where a path is not UTF-8, "path_base64"
// carries its exact bytes.
void PrintComparisonJson(std::ostream& out, const ComparedSide& old, const ComparedSide& now,
                         const std::vector<BranchChange>& changes);

}  // namespace volmar
