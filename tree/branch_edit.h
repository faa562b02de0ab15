// Changing one branch of a scanned tree without scanning the drive again:
// reading the branch of one directory anew as a scan of its own, putting
// that reading in place of the branch's old entries, and taking a branch
// that left the drive out of the figures of a directory above it.
#pragma once

#include <cstdint>
#include <memory>

#include "listing/directory_listing.h"
#include "tree/directory_table.h"
#include "tree/scanner.h"
#include "tree/selection_pass.h"
#include "tree/tree_figures.h"

namespace volmar {

// A branch read anew.
struct BranchReading {
    // The branch: its root is the directory read, the rest as a scan of
    // this directory alone records them.
    std::unique_ptr<DirectoryTable> Table;
    // The figures of the directory and its branch, as a selection pass of
    // its line gives them.
    TreeFigures Figures;
    ScanOutcome Outcome;
};

// Reads the branch of entry `i` of `table` from the file system through
// `lister`: the directory's own files and every directory and file below
// it, on the drive's mount. `table` is not changed. The branch table takes
// as many directories as `table` still has room for in its place;
// Outcome.TableFull tells when that was not enough.
// `observer`, where given, is told the branch's files and directories as a
// scan's observer is.
[[nodiscard]] BranchReading ReadBranch(const DirectoryTable& table, std::uint32_t i, const SelectionSettings& settings,
                                       DirectoryLister& lister, ProgressSink& sink, ScanHost& host,
                                       ScanObserver* observer = nullptr);

// Puts `reading` in place of the branch of entry `i`: its directories
// replace those below `i`. false, with nothing changed, when the reading
// was stopped or cut short (the old entries stay) or the table has no room.
[[nodiscard]] bool PutBranchInPlace(DirectoryTable& table, std::uint32_t i, const BranchReading& reading);

// Takes the branch whose figures are `branch` (as a selection pass of its
// line gives them, with `settings`) out of `shown`, the figures of a
// directory above it: its files, bytes and directories, and the cluster of
// the branch's own directory. `directlyBelow`: the branch lies directly in
// that directory, whose own figures then lose that cluster too.
void SubtractBranch(TreeFigures& shown, const FigureValues& branch, const SelectionSettings& settings,
                    bool directlyBelow);

}  // namespace volmar
