// The branch structure of a scanned table: the tree lines drawn with box
// characters, the display path of an entry, and where a branch ends.
//
// TreeDepth sets how wide the levels are drawn: every directory always has its
// line, and a larger value gives the deep levels more room while it squeezes
// the levels near the root. Lines are UTF-8 text of at most 255 characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tree/directory_table.h"

namespace volmar {

inline constexpr int MinTreeDepth = 1;
inline constexpr int MaxTreeDepth = 100;
inline constexpr int StandardTreeDepth = 3;
inline constexpr int StartTreeDepth = 5;

// The program-wide TreeDepth, 5 at the start, kept for the whole run.
int& TreeDepth();

// Width of the line and blank segments at `level` (2 and above) for
// `treeDepth`: n = 2·level + 1 - treeDepth div (level div 2), held between 0
// and min(treeDepth - 1, 30); levels above 20 get min(treeDepth - 1, 30).
[[nodiscard]] int SegmentWidth(int treeDepth, std::uint32_t level);

// The display path of entry `i`: the names from the root down joined by the
// table's DisplaySeparator (C:\usr\lib, /srv/scans/home/lib), the root
// alone its own name; cut to 255 characters.
[[nodiscard]] std::string FullPath(const DirectoryTable& table, std::uint32_t i);

// Where entry `i` lies in the file tree: the root's read path and the names
// joined by "/". Never cut.
[[nodiscard]] std::string ReadPath(const DirectoryTable& table, std::uint32_t i);

// The last entry below `i`: the entries below `i` are i + 1 to
// SubtreeEnd(i), none when the result is `i`.
[[nodiscard]] std::uint32_t SubtreeEnd(const DirectoryTable& table, std::uint32_t i);

// Whether a later line still belongs to the branch at `level`, so that line
// `i` draws a vertical bar (or a "more siblings" connector) there.
[[nodiscard]] bool BranchContinues(const DirectoryTable& table, std::uint32_t level, std::uint32_t i);

// Builds the lines of one TreeDepth. The segment pieces are made once per
// builder, so building every line of a table costs the entries times their
// depth.
class TreeLineBuilder final {
public:
    explicit TreeLineBuilder(int treeDepth);

    // The line-drawing part of line `i` (TreeLinePrefix).
    [[nodiscard]] std::string Prefix(const DirectoryTable& table, std::uint32_t i) const;
    // The whole line `i`: prefix and name, cut to 255 characters.
    [[nodiscard]] std::string Line(const DirectoryTable& table, std::uint32_t i) const;

private:
    int m_treeDepth;
    // Segment widths of the levels 0 to 21; levels above 21 share the last.
    int m_widths[22] = {};
};

// Characters of the prefix of a line at `depth` (1 for the root) at
// `treeDepth`, before the cut to 255: one blank for level 1, a bar or blank
// and the blank segment for each level 2 to depth - 1, the connector with its
// line segment and the two-character end piece. The prefix of every line of
// that depth has exactly this many characters, whatever the tree.
[[nodiscard]] std::size_t PrefixChars(int treeDepth, std::uint32_t depth);

// The widths of the lines of one table. The longest name at each depth is
// found once, so the widest line at any TreeDepth costs only the depth of the
// tree, not its size (the list's horizontal scroll range).
class TreeLineWidths final {
public:
    TreeLineWidths() = default;
    explicit TreeLineWidths(const DirectoryTable& table);

    // Characters of the widest line at `treeDepth`, the cut to 255 included;
    // 0 for no table.
    [[nodiscard]] std::size_t WidestLine(int treeDepth) const;

private:
    // Characters of the longest shown name at each depth; 0 where none is.
    std::vector<std::size_t> m_longestNameAtDepth;
};

[[nodiscard]] std::string TreeLinePrefix(const DirectoryTable& table, std::uint32_t i, int treeDepth);
[[nodiscard]] std::string TreeLine(const DirectoryTable& table, std::uint32_t i, int treeDepth);

// The entry at `relativePath` below the root: names separated by "/" (or by
// "\" too, when the path names nothing with "/" alone, since "\" may stand
// in a name), empty or "." for the root itself. Nothing when there is no such
// directory in the table.
[[nodiscard]] std::optional<std::uint32_t> FindEntry(const DirectoryTable& table, std::string_view relativePath);

}  // namespace volmar
