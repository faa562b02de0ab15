// The picture's side of the changes of the tree it shows (a file or a
// branch gone to the trash, a branch read again) and of the menu of a tile.
#include "views/treemap/treemap_window.h"

#include <algorithm>

#include "views/treemap/treemap_view.h"

namespace volmar {

void TFlaechenbild::DataChanged()
{
    if (!m_source.Data)
        return;
    if (m_old && m_oldTable) {
        // Assigning the new match frees the old one, so `m_source.Comparison` has to be pointed at
        // it before the view rebuilds from `m_source`.
        m_comparison = std::make_unique<TreemapComparison>(
            CompareTreemaps(*m_source.Table, *m_source.Data, *m_oldTable, *m_old));
        m_source.Comparison = m_comparison.get();
    }
    m_view->Rebuild();
    ShowPath();
    ShowSums();
}

void TFlaechenbild::BranchRemoved(std::uint32_t index, std::uint32_t end, std::uint32_t parent)
{
    if (!m_source.Data)
        return;
    std::uint32_t top = m_view->Top();
    // `end` is inclusive: with `index` 5 and `end` 8, a top of 6 becomes `parent`, 12 becomes 12 -
    // 4 = 8, and 3 stays.
    if (top >= index && top <= end)
        top = parent;
    else if (top > end)
        top -= end - index + 1;
    m_view->SetMarkedDirectory(-1);
    // The limit uses the count after the removal, so the data must already be shortened when this
    // is called.
    m_view->SetSource(&m_source, std::min(top, m_source.Data->DirectoryCount() - 1));
    DataChanged();
}

void TFlaechenbild::BranchReplaced(std::uint32_t index, std::uint32_t oldEnd, std::uint32_t newEnd)
{
    if (!m_source.Data)
        return;
    std::uint32_t top = m_view->Top();
    // A top equal to `index` keeps its number. With `oldEnd` 8 and `newEnd` 10, 12 becomes 14;
    // subtracting first keeps the unsigned value from wrapping.
    if (top > index && top <= oldEnd)
        top = index;
    else if (top > oldEnd)
        top = top - oldEnd + newEnd;
    m_view->SetMarkedDirectory(-1);
    m_view->SetSource(&m_source, std::min(top, m_source.Data->DirectoryCount() - 1));
    DataChanged();
}

void TFlaechenbild::TileMenuAsked(int tile, const QPoint& globalPos)
{
    const auto& tiles = m_view->Tiles();
    if (!m_menu || !m_source.Data || tile < 0 || tile >= static_cast<int>(tiles.size()))
        return;
    const Tile& t = tiles[static_cast<std::size_t>(tile)];
    TileMenu menu;
    menu.Directory = t.Directory;
    menu.At = globalPos;
    if (t.Kind == TileKind::File) {
        const KeptFile& file = m_source.Data->Kept(t.Directory, t.File);
        menu.IsFile = true;
        menu.File = t.File;
        menu.FileName = std::string(m_source.Data->KeptName(file));
        menu.FileInode = file.Inode;
    }
    // The menu holds copies, so it stays valid even if the handler changes the tree and the tiles
    // are rebuilt.
    m_menu(menu);
}

}  // namespace volmar
