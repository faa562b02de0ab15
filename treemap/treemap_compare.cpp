/*
 * Compares two states of a directory tree and finds where it changed. CompareTreemaps first fills
 * OldOf, which links each newer directory to its older match or to NoMatch; all later steps read
 * it, so it must come first. One pass over the newer tree then sets the states and sums, one over
 * the older tree counts what is gone, and a walk down from the top seeks the place of the largest
 * growth. FileChange later answers for single files from the finished comparison.
 */
#include "treemap/treemap_compare.h"

#include <string_view>
#include <unordered_map>

#include "drives/saturating.h"

namespace volmar {

namespace {

// Bytes decide first and file counts only break a tie: equal bytes in 3 files instead of 2 count
// as grown.
[[nodiscard]] Change ChangeOf(std::int64_t bytesNow, std::int64_t bytesThen, std::int64_t filesNow,
                              std::int64_t filesThen)
{
    if (bytesNow != bytesThen)
        return bytesNow > bytesThen ? Change::Grown : Change::Shrunk;
    if (filesNow != filesThen)
        return filesNow > filesThen ? Change::Grown : Change::Shrunk;
    return Change::Unchanged;
}

// Matches the subdirectories of every matched pair by name, from the roots
// down (pre-order: a directory's match is known before its children's).
void MatchDirectories(const DirectoryTable& nowTable, const TreemapData& now, const DirectoryTable& oldTable,
                      const TreemapData& old, std::vector<std::uint32_t>& oldOf)
{
    oldOf.assign(now.DirectoryCount(), NoMatch);
    if (oldOf.empty() || old.DirectoryCount() == 0)
        return;
    // The roots are paired without looking at their names, so scans of differently named roots
    // still compare.
    oldOf[0] = 0;
    std::unordered_map<std::string_view, std::uint32_t> byName;
    for (std::uint32_t n = 0; n < now.DirectoryCount(); ++n) {
        const std::uint32_t o = oldOf[n];
        // Below a directory without a match nothing is looked up, so its whole branch keeps
        // NoMatch, even where the same names exist elsewhere in the older tree.
        if (o == NoMatch || now.Children(n).empty())
            continue;
        // Names are unique only within one directory, so the map is emptied for each pair.
        byName.clear();
        for (const std::uint32_t oc : old.Children(o))
            byName.emplace(oldTable.Name(oc), oc);
        for (const std::uint32_t nc : now.Children(n)) {
            const auto found = byName.find(nowTable.Name(nc));
            if (found != byName.end())
                oldOf[nc] = found->second;
        }
    }
}

void FindLargestGrowth(TreemapComparison& c, const TreemapData& now, const TreemapData& old)
{
    std::uint32_t at = 0;
    std::int64_t growth = BranchGrowth(c, now, old, 0);
    // The root's sum can hide growth: +40 in one branch and -50 in another make -10. The walk then
    // starts at the branch with +40 instead of the root.
    if (growth <= 0) {
        // Nothing grew in all: the largest growth of any branch.
        for (std::uint32_t i = 1; i < now.DirectoryCount(); ++i) {
            const std::int64_t g = BranchGrowth(c, now, old, i);
            if (g > growth) {
                growth = g;
                at = i;
            }
        }
        // LargestGrowth stays NoMatch and its bytes 0.
        if (growth <= 0)
            return;
    }
    for (;;) {
        std::uint32_t best = NoMatch;
        std::int64_t bestGrowth = 0;
        for (const std::uint32_t child : now.Children(at)) {
            const std::int64_t g = BranchGrowth(c, now, old, child);
            if (g > bestGrowth) {
                bestGrowth = g;
                best = child;
            }
        }
        // Goes down while one child holds at least half of the growth. From 100 with children of
        // 60 and 30 it moves to the 60; if that one's children have 25 and 20, it stops there, as
        // 25 is below 30. The half is rounded down, so a growth of 5 asks for 2.
        if (best == NoMatch || bestGrowth < growth / 2)
            break;
        at = best;
        growth = bestGrowth;
    }
    c.LargestGrowth = at;
    c.LargestGrowthBytes = growth;
}

}  // namespace

const char* ChangeLabel(Change change)
{
    switch (change) {
    case Change::Grown: return "gewachsen";
    case Change::Shrunk: return "geschrumpft";
    case Change::New: return "neu";
    case Change::Unchanged: break;
    }
    return "unverändert";
}

std::uint32_t ChangeColour(Change change)
{
    switch (change) {
    case Change::Grown: return 0xD9412B;
    case Change::Shrunk: return 0x3E8ED0;
    case Change::New: return 0xF2A900;
    case Change::Unchanged: break;
    }
    return 0xBDBDBD;
}

std::int64_t BranchGrowth(const TreemapComparison& comparison, const TreemapData& now, const TreemapData& old,
                          std::uint32_t i)
{
    // A new directory counts with its whole branch, as if it had held 0 before.
    const std::uint32_t o = comparison.OldOf[i];
    return SaturatingSubtract(now.BranchSize(i), o == NoMatch ? 0 : old.BranchSize(o));
}

TreemapComparison CompareTreemaps(const DirectoryTable& nowTable, const TreemapData& now,
                                  const DirectoryTable& oldTable, const TreemapData& old)
{
    TreemapComparison c;
    MatchDirectories(nowTable, now, oldTable, old, c.OldOf);
    const std::uint32_t count = now.DirectoryCount();
    // New is the preset, so directories without a match need only their sums below.
    c.Branch.assign(count, Change::New);
    c.Own.assign(count, Change::New);
    std::vector<bool> matched(old.DirectoryCount(), false);
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::uint32_t o = c.OldOf[n];
        if (o == NoMatch) {
            // Own sizes, not branch sizes, because the directories below get their own turn: a new
            // directory with 10 bytes and a new child with 5 add 15, where branch sizes would add
            // 20.
            c.NewBytes = SaturatingAdd(c.NewBytes, now.OwnSize(n));
            ++c.NewDirectories;
            continue;
        }
        matched[o] = true;
        c.Branch[n] = ChangeOf(now.BranchSize(n), old.BranchSize(o), now.BranchFiles(n), old.BranchFiles(o));
        c.Own[n] = ChangeOf(now.OwnSize(n), old.OwnSize(o), now.OwnFiles(n), old.OwnFiles(o));
        // The sums work on own files too, so a change deep in the tree is counted once and not
        // again in each parent. A delta of -30 is subtracted from ShrunkBytes and so raises it by
        // 30.
        const std::int64_t delta = SaturatingSubtract(now.OwnSize(n), old.OwnSize(o));
        if (delta > 0)
            c.GrownBytes = SaturatingAdd(c.GrownBytes, delta);
        else
            c.ShrunkBytes = SaturatingSubtract(c.ShrunkBytes, delta);
    }
    // What no newer directory claimed is gone. A renamed directory therefore shows up twice, as
    // removed here and as new above.
    for (std::uint32_t o = 0; o < old.DirectoryCount(); ++o)
        if (!matched[o]) {
            c.RemovedBytes = SaturatingAdd(c.RemovedBytes, old.OwnSize(o));
            ++c.RemovedDirectories;
        }
    FindLargestGrowth(c, now, old);
    return c;
}

Change FileChange(const TreemapComparison& comparison, const TreemapData& now, const TreemapData& old,
                  std::uint32_t i, std::uint32_t n)
{
    const std::uint32_t o = comparison.OldOf[i];
    if (o == NoMatch)
        return Change::New;
    const KeptFile& file = now.Kept(i, n);
    const std::string_view name = now.KeptName(file);
    for (std::uint32_t k = 0; k < old.KeptCount(o); ++k) {
        const KeptFile& then = old.Kept(o, k);
        if (old.KeptName(then) == name)
            return file.Usage == then.Usage ? Change::Unchanged
                                            : (file.Usage > then.Usage ? Change::Grown : Change::Shrunk);
    }
    // If the older directory kept only some files, a missing name does not prove the file is new,
    // so the state of the directory's own files stands in.
    return old.KeptAll(o) ? Change::New : comparison.Own[i];
}

}  // namespace volmar
