#include "tree/tree_lines.h"

#include <algorithm>
#include <array>
#include <vector>

#include "drives/format.h"
#include "tree/display_text.h"

namespace volmar {

namespace {

constexpr const char* VerticalBar = "\u2502";  // │ the branch goes on
constexpr const char* MoreSiblings = "\u251C"; // ├
constexpr const char* LastSibling = "\u2514";  // └
constexpr const char* ChildrenStart = "\u252C"; // ┬
constexpr const char* Horizontal = "\u2500";   // ─
constexpr const char* Blank = " ";

// Appends `piece` (one character) up to `count` times while the text stays
// within 255 characters.
void Append(std::string& out, std::size_t& chars, const char* piece, std::size_t count = 1)
{
    const std::size_t room = MaxDisplayChars - std::min(chars, MaxDisplayChars);
    count = std::min(count, room);
    for (std::size_t n = 0; n < count; ++n)
        out += piece;
    chars += count;
}

}  // namespace

int& TreeDepth()
{
    static int depth = StartTreeDepth;
    return depth;
}

int SegmentWidth(int treeDepth, std::uint32_t level)
{
    const int longest = std::clamp(treeDepth - 1, 0, 30);
    if (level > 20)
        return longest;
    if (level < 2)
        return 0;
    const int k = static_cast<int>(level);
    const int n = 2 * k + 1 - treeDepth / (k / 2);
    return std::clamp(n, 0, longest);
}

std::string FullPath(const DirectoryTable& table, std::uint32_t i)
{
    std::vector<std::uint32_t> chain;
    for (std::uint32_t p = i; p != NoParent; p = table.Parent(p))
        chain.push_back(p);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin())
            AppendSeparator(path, table.DisplaySeparator());
        path += DisplayName(table.Name(*it));
        if (path.size() > 4 * MaxDisplayChars)
            break; // already far beyond what is shown
    }
    return DisplayCut(path);
}

std::string ReadPath(const DirectoryTable& table, std::uint32_t i)
{
    std::vector<std::uint32_t> chain;
    for (std::uint32_t p = i; p != 0 && p != NoParent; p = table.Parent(p))
        chain.push_back(p);
    std::string path = table.RootReadPath();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (path.empty() || path.back() != '/')
            path += '/';
        path.append(table.Name(*it));
    }
    return path;
}

std::uint32_t SubtreeEnd(const DirectoryTable& table, std::uint32_t i)
{
    return table.BranchEnd(i);
}

bool BranchContinues(const DirectoryTable& table, std::uint32_t level, std::uint32_t i)
{
    const std::uint32_t depth = table.Depth(i);
    if (level <= 1)
        return false;
    if (level <= depth) {
        // A later line at `level` before the branch closes is the next
        // sibling of the ancestor of `i` at that level.
        std::uint32_t a = i;
        for (std::uint32_t d = depth; d > level; --d)
            a = table.Parent(a);
        return table.NextSibling(a) != NoSibling;
    }
    for (std::uint32_t j = i + 1; j <= table.Count(); ++j) {
        const std::uint32_t dj = table.Depth(j);
        if (dj < level || dj == 1)
            return false;
        if (dj == level)
            return true;
    }
    return false;
}

TreeLineBuilder::TreeLineBuilder(int treeDepth) : m_treeDepth(treeDepth)
{
    for (std::uint32_t k = 0; k < 22; ++k)
        m_widths[k] = SegmentWidth(treeDepth, k);
}

std::string TreeLineBuilder::Prefix(const DirectoryTable& table, std::uint32_t i) const
{
    if (m_treeDepth <= 0 || i == 0)
        return Blank;

    const std::uint32_t depth = table.Depth(i);
    // Every level adds at least one character, so only the levels below 256
    // can appear within the 255 characters of a line.
    constexpr std::uint32_t Shown = 256;
    std::array<std::uint32_t, Shown> ancestor{};
    {
        std::uint32_t a = i;
        for (std::uint32_t k = depth; k >= 2; --k) {
            if (k < Shown)
                ancestor[k] = a;
            a = table.Parent(a);
        }
    }
    auto width = [this](std::uint32_t level) {
        return static_cast<std::size_t>(m_widths[std::min<std::uint32_t>(level, 21)]);
    };

    std::string out;
    out.reserve(64);
    std::size_t chars = 0;
    Append(out, chars, Blank); // level 1: only the root is there, so never a bar
    for (std::uint32_t k = 2; k < depth && chars < MaxDisplayChars; ++k) {
        Append(out, chars, table.NextSibling(ancestor[k]) != NoSibling ? VerticalBar : Blank);
        Append(out, chars, Blank, width(k));
    }
    if (chars >= MaxDisplayChars)
        return out;

    const bool hasChildren = i < table.Count() && table.Depth(i + 1) > depth;
    Append(out, chars, table.NextSibling(i) != NoSibling ? MoreSiblings : LastSibling);
    Append(out, chars, Horizontal, width(depth));
    Append(out, chars, hasChildren ? ChildrenStart : Horizontal);
    Append(out, chars, Horizontal);
    return out;
}

std::string TreeLineBuilder::Line(const DirectoryTable& table, std::uint32_t i) const
{
    return DisplayCut(Prefix(table, i) + DisplayName(table.Name(i)));
}

std::size_t PrefixChars(int treeDepth, std::uint32_t depth)
{
    if (treeDepth <= 0 || depth <= 1)
        return 1;
    // Levels above 20 share one width, so the sum over them is a product.
    constexpr std::uint32_t LastOwnWidth = 20;
    std::size_t chars = 1; // level 1
    const std::uint32_t ownLevels = std::min(depth - 1, LastOwnWidth);
    for (std::uint32_t k = 2; k <= ownLevels; ++k)
        chars += 1 + static_cast<std::size_t>(SegmentWidth(treeDepth, k));
    if (depth - 1 > LastOwnWidth)
        chars += (depth - 1 - LastOwnWidth) * (1 + static_cast<std::size_t>(SegmentWidth(treeDepth, LastOwnWidth + 1)));
    return chars + 1 + static_cast<std::size_t>(SegmentWidth(treeDepth, depth)) + 2;
}

TreeLineWidths::TreeLineWidths(const DirectoryTable& table)
{
    for (std::uint32_t i = 0; i <= table.Count(); ++i) {
        const std::uint32_t depth = table.Depth(i);
        if (depth >= m_longestNameAtDepth.size())
            m_longestNameAtDepth.resize(depth + 1, 0);
        std::size_t& longest = m_longestNameAtDepth[depth];
        // The bytes of a name bound its characters from above, so most
        // names need no decoding. The shown name has as many characters as
        // the name (each stray byte or hidden character becomes one U+FFFD).
        if (table.Name(i).size() > longest)
            longest = std::max(longest, Utf8Length(table.Name(i)));
    }
}

std::size_t TreeLineWidths::WidestLine(int treeDepth) const
{
    std::size_t widest = 0;
    for (std::uint32_t d = 1; d < m_longestNameAtDepth.size(); ++d) {
        const std::size_t prefix = PrefixChars(treeDepth, d);
        // Every depth up to the deepest one holds a line (the ancestors of
        // the deepest entry), even where its longest name is empty.
        widest = std::max(widest, std::min(prefix + m_longestNameAtDepth[d], MaxDisplayChars));
        if (prefix >= MaxDisplayChars)
            break; // every deeper line is cut to 255 as well
    }
    return widest;
}

std::string TreeLinePrefix(const DirectoryTable& table, std::uint32_t i, int treeDepth)
{
    return TreeLineBuilder(treeDepth).Prefix(table, i);
}

std::string TreeLine(const DirectoryTable& table, std::uint32_t i, int treeDepth)
{
    return TreeLineBuilder(treeDepth).Line(table, i);
}

namespace {

std::optional<std::uint32_t> FindEntrySplitAt(const DirectoryTable& table, std::string_view relativePath,
                                              const char* separators)
{
    std::uint32_t current = 0;
    std::size_t pos = 0;
    while (pos <= relativePath.size()) {
        std::size_t end = relativePath.find_first_of(separators, pos);
        if (end == std::string_view::npos)
            end = relativePath.size();
        const std::string_view name = relativePath.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty() || name == ".")
            continue;
        std::uint32_t child = current + 1;
        if (child > table.Count() || table.Parent(child) != current)
            return std::nullopt;
        while (child != NoSibling && table.Name(child) != name)
            child = table.NextSibling(child);
        if (child == NoSibling)
            return std::nullopt;
        current = child;
    }
    return current;
}

}  // namespace

std::optional<std::uint32_t> FindEntry(const DirectoryTable& table, std::string_view relativePath)
{
    // On Linux "\" may stand in a name; it separates names only when the
    // path means nothing with "/" alone.
    if (auto entry = FindEntrySplitAt(table, relativePath, "/"))
        return entry;
    if (relativePath.find('\\') == std::string_view::npos)
        return std::nullopt;
    return FindEntrySplitAt(table, relativePath, "/\\");
}

}  // namespace volmar
