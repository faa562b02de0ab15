/*
 * Compares two scanned trees and prints the branches whose totals changed most. CompareBranches
 * walks both trees together from index 0, pairing subdirectories by name, and returns index pairs
 * with their figures before and after. A change that lies wholly in one subdirectory is reported
 * there and not in its parent as well. PrintComparison turns that list into a table; the indices
 * belong to the two BranchSums compared, so it needs the same two in the same order.
 */
#include "saved/tree_compare.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <queue>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/system_error.h"
#include "base/utf8.h"
#include "drives/format.h"
#include "saved/saved_scan_lister.h"
#include "tree/display_text.h"
#include "tree/tree_figures.h"
#include "tree/unread_names.h"

namespace volmar {

namespace {

constexpr std::uint32_t None = BranchSums::None;

struct Ranked {
    BranchChange Change;
    ByteSum ByteChange;       // the size of the change, whatever its sign
    std::uint64_t FileChange;
    std::uint64_t Order;      // tree order, for equal changes
};

// Whether `a` ranks before `b`.
[[nodiscard]] bool RanksBefore(const Ranked& a, const Ranked& b)
{
    if (a.ByteChange != b.ByteChange)
        return a.ByteChange > b.ByteChange;
    if (a.FileChange != b.FileChange)
        return a.FileChange > b.FileChange;
    // Order differs between any two entries, so none rank equal and the result does not depend on
    // how the heap or the sort treats ties.
    return a.Order < b.Order;
}

[[nodiscard]] std::uint64_t FileMagnitude(std::int64_t now, std::int64_t then)
{
    // Subtracting as unsigned avoids signed overflow; with 2 now and -3 then, the difference still
    // wraps to 5.
    return now >= then ? static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(then)
                       : static_cast<std::uint64_t>(then) - static_cast<std::uint64_t>(now);
}

[[nodiscard]] BranchChange Pair(const BranchSums& old, const BranchSums& now, std::uint32_t o, std::uint32_t n)
{
    BranchChange c;
    c.Old = o;
    c.New = n;
    if (o != None) {
        c.BytesThen = old.Bytes(o);
        c.FilesThen = old.Files(o);
    }
    if (n != None) {
        c.BytesNow = now.Bytes(n);
        c.FilesNow = now.Files(n);
    }
    return c;
}

// A parent going from 100 to 90 bytes matches a child going from 40 to 30, as 90 + 40 = 30 + 100.
// File counts are added in 128 bits because the sum of two 64-bit counts could overflow.
[[nodiscard]] bool SameChange(const BranchChange& a, const BranchChange& b)
{
    // now(a) - then(a) = now(b) - then(b), without forming a difference
    // that might be negative: now(a) + then(b) = now(b) + then(a).
    return a.BytesNow + b.BytesThen == b.BytesNow + a.BytesThen
           && static_cast<__int128>(a.FilesNow) + b.FilesThen == static_cast<__int128>(b.FilesNow) + a.FilesThen;
}

// The subdirectories of a branch on both sides, matched by name: pairs of
// the new side's order first, then those that are gone.
void ChildPairs(const BranchSums& old, const BranchSums& now, std::uint32_t o, std::uint32_t n,
                std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs)
{
    pairs.clear();
    std::unordered_map<std::string_view, std::uint32_t> oldChildren;
    if (o != None)
        for (std::uint32_t c = old.FirstChild(o); c != None; c = old.NextSibling(c))
            oldChildren.emplace(old.Name(c), c);
    if (n != None) {
        for (std::uint32_t c = now.FirstChild(n); c != None; c = now.NextSibling(c)) {
            const auto it = oldChildren.find(now.Name(c));
            if (it == oldChildren.end()) {
                pairs.emplace_back(None, c);
            } else {
                pairs.emplace_back(it->second, c);
                // None keeps the last loop from listing this branch as gone, and a further new
                // sibling of the same name then counts as new.
                it->second = None; // matched
            }
        }
    }
    if (o != None)
        for (std::uint32_t c = old.FirstChild(o); c != None; c = old.NextSibling(c)) {
            const auto it = oldChildren.find(old.Name(c));
            if (it != oldChildren.end() && it->second == c)
                pairs.emplace_back(c, None);
        }
}

}  // namespace

// Returns at most `top` changes, the largest first; a `top` of zero or less gives an empty list.
// The explicit stack replaces recursion, so a deep tree cannot exhaust the call stack.
std::vector<BranchChange> CompareBranches(const BranchSums& old, const BranchSums& now, int top, ByteSum minChange)
{
    // A priority_queue keeps on top what its comparison puts last. With RanksBefore that is the
    // weakest change kept, the one to drop when there are more than `top`.
    const auto worstFirst = [](const Ranked& a, const Ranked& b) { return RanksBefore(a, b); };
    std::priority_queue<Ranked, std::vector<Ranked>, decltype(worstFirst)> kept(worstFirst);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{0, 0}};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> children;
    // Counts pairs as they are visited. Children are pushed in reverse, so the first child is
    // popped first and this number follows tree order.
    std::uint64_t order = 0;
    while (!stack.empty() && top > 0) {
        const auto [o, n] = stack.back();
        stack.pop_back();
        const BranchChange change = Pair(old, now, o, n);
        ChildPairs(old, now, o, n, children);
        // If the root and its child "home" both grow by 50 bytes and one file, the root is left
        // out and "home" stands for the change, unless one of its own children carries it in turn.
        bool carriedByChild = false;
        for (const auto& [co, cn] : children)
            carriedByChild = carriedByChild || SameChange(change, Pair(old, now, co, cn));
        const Ranked ranked{change, Distance(change.BytesNow, change.BytesThen),
                            FileMagnitude(change.FilesNow, change.FilesThen), order++};
        // minChange is held against bytes alone, so a branch where only the file count changed
        // passes just when minChange is zero.
        if ((ranked.ByteChange != ByteSum() || ranked.FileChange != 0) && !carriedByChild
            && ranked.ByteChange >= minChange) {
            kept.push(ranked);
            if (kept.size() > static_cast<std::size_t>(top))
                kept.pop();
        }
        // Below a branch without change a file may still have moved from
        // one subdirectory to another: every branch is looked at.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    std::vector<Ranked> ranked;
    while (!kept.empty()) {
        ranked.push_back(kept.top());
        kept.pop();
    }
    std::sort(ranked.begin(), ranked.end(), RanksBefore);
    std::vector<BranchChange> changes;
    for (const Ranked& r : ranked)
        changes.push_back(r.Change);
    return changes;
}

std::string BranchPath(const BranchSums& sums, std::uint32_t i)
{
    std::vector<std::uint32_t> chain;
    for (std::uint32_t p = i; p != None; p = sums.Parent(p))
        chain.push_back(p);
    std::string path;
    // A slash is added only where the path does not end in one: "/" and "home" give "/home",
    // "/data" and "home" give "/data/home".
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin() && (path.empty() || path.back() != '/'))
            path += '/';
        path += DisplayName(sums.Name(*it));
    }
    return path;
}

namespace {

// "1 Datei", "2 Dateien": a count with its noun in the number it needs.
[[nodiscard]] std::string Counted(const std::string& number, const char* one, const char* many)
{
    // The number arrives as formatted text, perhaps with a sign, so the text is compared; zero
    // takes the plural.
    const bool single = number == "1" || number == "+1" || number == "-1";
    return number + " " + (single ? one : many);
}

[[nodiscard]] std::string Padded(const std::string& text, std::size_t width)
{
    // Counting bytes would shift the columns: "Änderung" has eight letters but takes nine bytes in
    // UTF-8.
    const std::size_t length = Utf8Length(text);
    return length >= width ? text : std::string(width - length, ' ') + text;
}

}  // namespace

std::string SignedChange(ByteSum now, ByteSum then, bool separators)
{
    // The distance carries no sign, so the sign comes from comparing the two sums.
    const ByteSum size = Distance(now, then);
    if (size == ByteSum())
        return "0";
    return (now > then ? "+" : "-") + (separators ? FormatRealThousands(size) : size.Digits());
}

std::string SignedChange(std::int64_t now, std::int64_t then, bool separators)
{
    const std::uint64_t size = FileMagnitude(now, then);
    if (size == 0)
        return "0";
    const std::string digits = separators ? FormatRealThousands(ByteSum::Product(size, 1))
                                          : ByteSum::Product(size, 1).Digits();
    return (now > then ? "+" : "-") + digits;
}

void PrintComparison(std::ostream& out, const BranchSums& old, const BranchSums& now,
                     const std::vector<BranchChange>& changes)
{
    // The cells of a row must keep this order and number, because widths and rows are indexed by
    // the position of the heading.
    const std::vector<std::string> heads{"Bytes vorher", "Bytes nachher", "Änderung", "Dateien vorher",
                                         "Dateien nachher"};
    std::vector<std::vector<std::string>> rows;
    for (const BranchChange& c : changes)
        rows.push_back({FormatRealThousands(c.BytesThen), FormatRealThousands(c.BytesNow),
                        SignedChange(c.BytesNow, c.BytesThen),
                        FormatThousands(c.FilesThen), FormatThousands(c.FilesNow)});
    std::vector<std::size_t> widths;
    for (std::size_t k = 0; k < heads.size(); ++k) {
        std::size_t w = Utf8Length(heads[k]);
        for (const auto& row : rows)
            w = std::max(w, Utf8Length(row[k]));
        widths.push_back(w);
    }
    if (changes.empty()) {
        out << "Keine Änderung.\n";
    } else {
        for (std::size_t k = 0; k < heads.size(); ++k)
            out << Padded(heads[k], widths[k]) << "  ";
        out << "         Zweig\n";
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t k = 0; k < heads.size(); ++k)
                out << Padded(rows[r][k], widths[k]) << "  ";
            const BranchChange& c = changes[r];
            // The three marks are nine characters wide, like the blank before "Zweig", which keeps
            // the paths under their heading.
            const char* mark = c.Old == None ? "neu      " : c.New == None ? "entfernt " : "         ";
            out << mark << (c.New != None ? BranchPath(now, c.New) : BranchPath(old, c.Old)) << '\n';
        }
    }
    // Index 0 is the root on both sides; its totals are printed even when no change is listed.
    out << "Gesamt: " << Counted(FormatRealThousands(old.Bytes(0)), "Byte", "Bytes") << " vorher, "
        << Counted(FormatRealThousands(now.Bytes(0)), "Byte", "Bytes") << " nachher, Änderung "
        << Counted(SignedChange(now.Bytes(0), old.Bytes(0)), "Byte", "Bytes") << "; "
        << Counted(FormatThousands(old.Files(0)), "Datei", "Dateien") << " vorher, "
        << Counted(FormatThousands(now.Files(0)), "Datei", "Dateien") << " nachher\n";
}

}  // namespace volmar
