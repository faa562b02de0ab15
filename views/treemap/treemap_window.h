// The window "Flächenbild": the picture of one branch of the scanned tree,
// each directory a rectangle whose area is its bytes on disk (the
// "Tatsächliche Bytes" of the figures panel), its large files tiles of
// their own, coloured by kind of file, or by their change since a saved
// scan once "Vergleichen mit…" has read one. A click selects the tile's
// directory in the tree window, a double-click or Return zooms into it,
// "zurück" and Backspace go up one level, the arrow keys move between the
// tiles of the level shown. Non-modal and resizable; it shows what the
// tree window's scan kept and reads nothing of the drive itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QPoint>
#include <QWidget>

#include "tree/directory_table.h"
#include "treemap/treemap_compare.h"
#include "treemap/treemap_data.h"
#include "treemap/treemap_page.h"

class QLabel;
class QPushButton;

namespace volmar {

class TreemapLegend;
class TreemapView;

// What the menu of a tile is for: the directory of the tile (the one that
// holds it, for the tile of a file or of the small files), and for the tile
// of one file that file: its number among the directory's kept files, its
// name and the inode its listing met; where the menu opens.
struct TileMenu {
    std::uint32_t Directory = 0;
    bool IsFile = false;
    std::uint32_t File = 0;
    std::string FileName;
    std::uint64_t FileInode = 0;
    QPoint At;
};

class TFlaechenbild final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFlaechenbild)
public:
    explicit TFlaechenbild(QWidget* parent = nullptr);
    ~TFlaechenbild() override;

    // The tree to show, as the tree window's scan left it; nullptr for both
    // when the tree window closes (the picture is then empty and any compare
    // is dropped). `rootName` names the root in paths, `separator` stands
    // between the names.
    void SetTree(const DirectoryTable* table, const TreemapData* data, const std::string& rootName,
                 char separator = '/');

    // Shows the branch of directory `index` (zoom).
    void ShowDirectory(std::uint32_t index);
    [[nodiscard]] std::uint32_t ShownDirectory() const;

    // Called with a directory's index when the user clicks its tile.
    void SetSelectHandler(std::function<void(std::uint32_t)> handler) { m_select = std::move(handler); }
    // Called when the user asks for a tile's menu (the right button, the
    // menu key, Shift+F10).
    void SetMenuHandler(std::function<void(const TileMenu&)> handler) { m_menu = std::move(handler); }

    // The data of the tree changed in place (a file went to the trash): the
    // picture, its sums and any compare are made anew.
    void DataChanged();
    // The branch of directories `index` to `end` (below `parent`) left the
    // tree and the data (its directories after it moved up): a picture
    // shown inside it shows `parent`, one after it moves up with them.
    void BranchRemoved(std::uint32_t index, std::uint32_t end, std::uint32_t parent);
    // The branch of `index`, which reached to `oldEnd`, was read again and
    // now reaches to `newEnd`: a picture shown inside it shows `index`, one
    // after it moves with the directories there.
    void BranchReplaced(std::uint32_t index, std::uint32_t oldEnd, std::uint32_t newEnd);

    // Reads the saved scan `file` and colours the picture by the change
    // since then. false when it cannot be read; a warning then says why.
    bool CompareWith(const std::string& file);
    [[nodiscard]] bool Compared() const { return m_old != nullptr; }
    [[nodiscard]] const TreemapComparison* Comparison() const { return m_comparison.get(); }

    [[nodiscard]] TreemapView* View() const { return m_view; }

    // The line selected in the tree window (-1: none): its tile is marked.
    void MarkSelectedLine(std::int64_t line);

public slots:
    // The user pressed "zurück" (or Backspace): one level up.
    void ZurueckButtonClick();
    // The user pressed "Vergleichen mit…".
    void VergleichenButtonClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void TileClicked(int tile);
    void TileDoubleClicked(int tile);
    void TileMenuAsked(int tile, const QPoint& globalPos);
    void MoveFocus(int dx, int dy);
    void ShowSums();
    void ShowPath();
    void DropCompare();

    QPushButton* ZurueckButton = nullptr;
    QPushButton* VergleichenButton = nullptr;
    QLabel* Ausgabe_Pfad = nullptr;
    TreemapView* m_view = nullptr;
    TreemapLegend* m_legend = nullptr;
    QLabel* Ausgabe_Summen = nullptr;
    QLabel* Ausgabe_Kachel = nullptr;

    TreemapSource m_source;
    std::function<void(std::uint32_t)> m_select;
    std::function<void(const TileMenu&)> m_menu;
    // The older state of a compare: its table, its data and the match.
    std::unique_ptr<DirectoryTable> m_oldTable;
    std::unique_ptr<TreemapData> m_old;
    std::unique_ptr<TreemapComparison> m_comparison;
    bool m_reading = false;
    bool m_otherRoot = false; // the saved scan is of another directory
};

}  // namespace volmar
