// The tree window's side of the picture "Flächenbild": its entry in the
// context menu of the tree list, the key F6, the window kept with the data
// of each opening, and a click on a tile selecting the tile's line.
#include "views/tree/tree_window.h"

#include <algorithm>
#include <utility>

#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QShortcut>
#include <QTimer>

#include "platform/message_boxes.h"
#include "platform/windows.h"
#include "treemap/treemap_data.h"
#include "views/tree/tree_actions.h"
#include "views/tree/tree_context_menu.h"
#include "views/treemap/treemap_window.h"

namespace volmar {

void TForm2::InstallTreemapEntries()
{
    m_contextMenu->AddEntry({QStringLiteral("Flächenbild"), {},
                             [this](std::uint32_t index) { ShowTreemap(index); }, true, {}});
    FollowTreeChanges();
    // The picture marks the directory of the line selected.
    connect(DynaTreeListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (m_treemapWindow)
                    m_treemapWindow->MarkSelectedLine(current.isValid() ? current.row() : -1);
            });
    auto* key = new QShortcut(QKeySequence(Qt::Key_F6), this);
    key->setObjectName(QStringLiteral("FlaechenbildTaste"));
    connect(key, &QShortcut::activated, this, [this] { ShowTreemap(m_selectedLine); });
}

// The picture's data follows the changes the tree actions make.
void TForm2::FollowTreeChanges()
{
    // A branch moved to the trash or read again changes the table under
    // the picture's data, which is kept by the table's indices: the data
    // follows the change, and the picture stays. Any other change makes the
    // picture let go rather than show directories by indices that now name
    // others.
    connect(&m_contextMenu->Actions(), &TreeActions::BranchRemoved, this,
            [this](std::uint32_t index, std::uint32_t end, std::uint32_t parent) {
                if (!m_treemap || !m_table)
                    return;
                const std::int64_t entry = m_savedListedUsage ? 0 : std::max<std::int64_t>(m_selection.ClusterSize, 0);
                m_treemap->RemoveBranch(index, end, parent, entry, *m_table);
                m_treemapFollowed = true;
                if (m_treemapWindow)
                    m_treemapWindow->BranchRemoved(index, end, parent);
            });
    // A branch read again brings its own picture data, which takes the
    // place of the old.
    connect(&m_contextMenu->Actions(), &TreeActions::BranchReplaced, this,
            [this](std::uint32_t index, std::uint32_t oldEnd, const TreemapData* picture) {
                if (!m_treemap || !m_table || !picture)
                    return;
                m_treemap->ReplaceBranch(index, oldEnd, *picture, *m_table);
                m_treemapFollowed = true;
                if (m_treemapWindow)
                    m_treemapWindow->BranchReplaced(index, oldEnd, m_table->BranchEnd(index));
            });
    connect(&m_contextMenu->Actions(), &TreeActions::TreeChanged, this, [this] {
        if (std::exchange(m_treemapFollowed, false)) {
            if (m_treemapWindow)
                m_treemapWindow->MarkSelectedLine(m_selectedLine);
            return;
        }
        m_treemap.reset();
        TreemapAfterScan();
    });
    // A file that went to the trash leaves the table as it was: the picture
    // loses the file's tile and its bytes, and stays.
    connect(&m_contextMenu->Actions(), &TreeActions::FileMovedToTrash, this,
            [this](std::uint32_t index, const std::string& name, std::int64_t size) {
                if (!m_treemap || index >= m_treemap->DirectoryCount())
                    return;
                for (std::uint32_t n = 0; n < m_treemap->KeptCount(index); ++n) {
                    if (m_treemap->KeptName(m_treemap->Kept(index, n)) == name) {
                        m_treemap->RemoveKeptFile(index, n, size);
                        break;
                    }
                }
                if (m_treemapWindow)
                    m_treemapWindow->DataChanged();
            });
}

void TForm2::ShowTreemap(std::int64_t line)
{
    if (!m_open || m_scanning || !m_table)
        return;
    if (!m_treemap) {
        ShowInformation(QStringLiteral("Der Baum hat sich seit dem Einlesen geändert. Das Flächenbild zeigt ihn "
                                       "wieder, wenn die Baumdarstellung das Laufwerk neu eingelesen hat."),
                        this);
        return;
    }
    if (!m_treemapWindow) {
        m_treemapWindow = new TFlaechenbild(this);
        m_treemapWindow->SetSelectHandler([this](std::uint32_t index) { SelectLineFromTreemap(index); });
        m_treemapWindow->SetMenuHandler([this](const TileMenu& tile) { ShowTileMenu(tile); });
        m_treemapWindow->SetTree(m_table.get(), m_treemap.get(), std::string(m_table->Name(0)),
                                 m_table->DisplaySeparator());
    }
    const std::uint32_t index = line >= 0 && line <= static_cast<std::int64_t>(m_table->Count())
                                    ? static_cast<std::uint32_t>(line)
                                    : 0;
    m_treemapWindow->ShowDirectory(index);
    ShowSideWindow(m_treemapWindow);
}

void TForm2::SelectLineFromTreemap(std::uint32_t index)
{
    if (!m_open || !m_table || index > m_table->Count())
        return;
    // Selecting the line runs the selection pass as a click on it does.
    const QModelIndex row = DynaTreeListBox->model()->index(static_cast<int>(index), 0);
    DynaTreeListBox->scrollTo(row);
    DynaTreeListBox->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
}

void TForm2::ShowTileMenu(const TileMenu& tile)
{
    if (!m_open || m_scanning || !m_table || !m_treemapWindow || tile.Directory > m_table->Count())
        return;
    QMenu* menu = tile.IsFile
                      ? m_contextMenu->MenuForFile(tile.Directory, tile.FileName, tile.FileInode, m_treemapWindow)
                      : m_contextMenu->MenuFor(tile.Directory, m_treemapWindow);
    m_contextMenu->PopUp(menu, tile.At);
}

void TForm2::TreemapAfterScan()
{
    const bool shown = m_open && m_table && m_treemap;
    if (m_treemapWindow) {
        if (shown) {
            m_treemapWindow->SetTree(m_table.get(), m_treemap.get(), std::string(m_table->Name(0)),
                                     m_table->DisplaySeparator());
        } else {
            m_treemapWindow->SetTree(nullptr, nullptr, {});
            m_treemapWindow->hide();
        }
    }
    if (!shown || m_compareAtOpening.empty())
        return;
    // `volmar NEU --compare ALT`: the picture opens with the compare once
    // the tree window is on the screen.
    const std::string file = std::move(m_compareAtOpening);
    m_compareAtOpening.clear();
    QTimer::singleShot(0, this, [this, file] {
        ShowTreemap(-1);
        if (m_treemapWindow)
            m_treemapWindow->CompareWith(file);
    });
}

}  // namespace volmar
