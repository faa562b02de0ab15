// The tree window "Baumdarstellung": opening it scans the selected drive (with
// the progress dialog on top), then shows every directory as a tree line and
// the seven figures of the root. Selecting a line computes the figures of that
// branch; the depth buttons and the scroll bar redraw the tree in place.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QColor>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include "drives/drive_tables.h"
#include "listing/directory_listing.h"
#include "saved/saved_scan_lister.h"
#include "tree/directory_table.h"
#include "tree/selection_pass.h"

class QFrame;
class QLabel;
class QListView;
class QPushButton;
class QScrollBar;
class QToolButton;

namespace volmar {

class TFlaechenbild;
struct TileMenu;
class TForm3;
class TreeContextMenu;
class TreemapData;
class TreeListModel;

class TForm2 final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm2)
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // The progress dialog the scan reports on; set once after creation.
    void SetProgressDialog(TForm3* dialog);

    // Whether the window is open or scanning; while it is, a double-click on
    // a drive row only brings it to the front.
    [[nodiscard]] bool IsInUse() const;

    // How many directories below the root the table of the next opening
    // takes; far above any drive unless a test sets it.
    void SetMaxDirectories(std::uint32_t maxDirectories);

    // The lister the window reads drives with, the system's unless set (a
    // benchmark or a test may hand in a slow or a recording one). Takes
    // effect at the next opening; ignored while the window is in use.
    void SetLister(std::unique_ptr<DirectoryLister> lister);

    // Opens the window on a saved scan instead of the selected drive, once:
    // the next opening reads `lister` (`file` names it in the progress
    // dialog and in a refusal), and the window returns to the drives when
    // it closes. A fault of the file refuses the tree with a warning.
    void SetSavedScan(std::unique_ptr<SavedScanLister> lister, std::string file);

    // The table of the open window; nullptr while it is closed.
    [[nodiscard]] const DirectoryTable* Table() const { return m_table.get(); }
    [[nodiscard]] const TreeFigures& Figures() const { return m_figures; }

    // What a selection pass reads of the window.
    [[nodiscard]] std::int64_t SelectedLine() const { return m_selectedLine; }
    [[nodiscard]] bool TreeClosing() const { return m_treeClosing; }
    // Puts the figures on the panels. A panel whose text or colour changed
    // is repainted at once, unless the panels were painted less than a frame
    // ago while figures are computed: then it is painted at the first yield
    // of the pass after that frame (PaintFiguresWhenDue). The done style is
    // always painted at once.
    void ShowFigures(FigureMode mode);
    // Paints what ShowFigures held back once a frame has passed since the
    // last paint of the panels.
    void PaintFiguresWhenDue();

    // The context menu of the tree list, with the actions on a directory
    // that other views of the tree may call and add to.
    [[nodiscard]] TreeContextMenu& ContextMenu() const { return *m_contextMenu; }

    // Opens the window "Flächenbild" on the branch of `line` (the root for
    // -1): from the context menu of the tree list and by F6 on the selected
    // line. Nothing while no tree is shown.
    void ShowTreemap(std::int64_t line);
    // The picture's data of the open tree (nullptr while closed) and its
    // window (nullptr until first opened).
    [[nodiscard]] const TreemapData* Treemap() const { return m_treemap.get(); }
    [[nodiscard]] TFlaechenbild* TreemapWindow() const { return m_treemapWindow; }
    // After the next opening, shows the picture compared with the saved
    // scan `file` (`volmar NEU --compare ALT`).
    void SetCompareAtOpening(std::string file) { m_compareAtOpening = std::move(file); }

    // The shortest time between two paints of the figure panels while a
    // pass computes; 0 paints every update at once. For tests.
    void SetFigureFrameInterval(int milliseconds) { m_figureFrameInterval = milliseconds; }

public slots:
    void FormShow();
    void FormClose();
    void DynaTreeListBoxClick();
    void BaumKleinerSpeedBut1Click();
    void BaumGroesserSpeedBut2Click();
    void BaumSTDSpeedBut3Click();
    void BaumtiefeScrollBar1Change();
    void ZurueckButtonClick();
    void HinweisUnvollstaendigLinkActivated();
    void REFRESH_AFTER_BAUMTIEFENAENDERUNG();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TreeActions;
    class PassHost;
    class ScanHostOfWindow;

    void BuildControls();
    void BuildDepthControls();
    void BuildFigurePanels();
    void BuildUnreadNote();
    void SetTreeDepthFromButton(int depth);
    void SelectionChanged();
    void ShowTableFullNotice();
    [[nodiscard]] ScanRequest OpeningRequest();
    // Runs the scan of the opening on the drive or on `saved`, with the
    // progress dialog showing it when there is one.
    [[nodiscard]] ScanOutcome ScanOpening(const ScanRequest& request, SavedScanLister* saved);
    // Fills the list and the panels with what the scan of the opening read.
    void ShowScannedTree(const ScanRequest& request, const ScanOutcome& outcome);
    // Names line `line` in the path panel, or why the root could not be read.
    void ShowPathOf(std::uint32_t line);
    // Adds `unread` to the directories this opening could not read whole
    // and shows the note about them, or hides it when there are none.
    void NoteUnread(const std::vector<UnreadDirectory>& unread);
    void RefuseSavedScan();
    // Sets `panel` to `text` in `colour` and repaints it at once; does
    // nothing when it shows that already.
    void PaintText(QLabel* panel, const QString& text, const QColor& colour);

    // Controls, named as their objectName().
    QLabel* InfotextPanel1 = nullptr;
    QLabel* Ausgabe_aktVZ = nullptr;
    QListView* DynaTreeListBox = nullptr;
    QToolButton* BaumKleinerSpeedBut1 = nullptr;
    QScrollBar* BaumtiefeScrollBar1 = nullptr;
    QToolButton* BaumGroesserSpeedBut2 = nullptr;
    QToolButton* BaumSTDSpeedBut3 = nullptr;
    QLabel* InfoTextPanel2 = nullptr;
    QLabel* Ausgabe_ClusterSize = nullptr;
    QFrame* RahmenPanel4 = nullptr;
    QLabel* InfoTextPanel5 = nullptr;
    QLabel* InfoTextPanel6 = nullptr;
    QLabel* Ausgabe_FilesAkt = nullptr;
    QLabel* InfotextPanel7 = nullptr;
    QLabel* Ausgabe_BytesAkt = nullptr;
    QLabel* InfoTextPanel8 = nullptr;
    QLabel* Ausgabe_tatsBytesAkt = nullptr;
    QFrame* RahmenPanel10 = nullptr;
    QLabel* InfotextPanel9 = nullptr;
    QLabel* InfoTextPanel11 = nullptr;
    QLabel* Ausgabe_anhAeste = nullptr;
    QLabel* InfotextPanel12 = nullptr;
    QLabel* Ausgabe_Filesges = nullptr;
    QLabel* InfoTextPanel13 = nullptr;
    QLabel* Ausgabe_Bytesges = nullptr;
    QLabel* InfoTextPanel14 = nullptr;
    QLabel* Ausgabe_tatsBytesges = nullptr;
    QFrame* RahmenPanel15 = nullptr;
    QPushButton* ZurueckButton = nullptr;
    // Beside the back button: how many directories could not be read whole,
    // their names and reasons in its tooltip; hidden while there are none.
    QLabel* HinweisUnvollstaendig = nullptr;

    // The figure panels in the order of the figures.
    QLabel* m_figurePanels[7] = {};

    // What the eight panels (the cluster size, then the figures in their
    // order) are to show, and whether any of it is not painted yet.
    struct PanelText {
        QString Text;
        QColor Colour;
    };
    void PaintFigures();
    PanelText m_figureTexts[8];
    bool m_figuresUnpainted = false;
    QElapsedTimer m_sinceFiguresPainted;
    int m_figureFrameInterval = 16; // milliseconds: one frame of a 60 Hz screen

    TForm3* m_progress = nullptr;
    TreeListModel* m_model = nullptr;
    TreeContextMenu* m_contextMenu = nullptr;
    // What the scan kept for the picture, and the picture's window.
    std::unique_ptr<TreemapData> m_treemap;
    TFlaechenbild* m_treemapWindow = nullptr;
    // The picture's data followed the last change of the tree (a branch
    // moved to the trash), so the change does not make it let go.
    bool m_treemapFollowed = false;
    std::string m_compareAtOpening;
    void InstallTreemapEntries();
    void SelectLineFromTreemap(std::uint32_t index);
    // The menu of a tile of the picture: that of its directory's line, or
    // for the tile of a file that file's own.
    void ShowTileMenu(const TileMenu& tile);
    void FollowTreeChanges();
    void TreemapAfterScan();
    std::unique_ptr<DirectoryLister> m_lister;
    // The saved scan of this opening, if any; shared, so that a selection
    // pass still running when the window closes keeps it while it unwinds.
    std::shared_ptr<SavedScanLister> m_saved;
    std::string m_savedFile;
    bool m_savedListedUsage = false;
    std::unique_ptr<DirectoryTable> m_table;
    TreeFigures m_figures;
    DriveSelection m_selection;
    std::uint32_t m_maxDirectories = DefaultMaxDirectories;

    bool m_open = false;        // between FormShow and FormClose
    bool m_scanning = false;
    bool m_treeClosing = false; // TreeClosing
    bool m_refreshing = false;
    int m_passesRunning = 0;    // selection passes under way, nested in each other's yields
    std::int64_t m_selectedLine = -1;
    QString m_rootProblem; // why the root could not be read; empty when it was
    // The directories the scan and the selection passes of this opening
    // could not read whole, in the order they were met.
    std::vector<UnreadDirectory> m_unread;
    // Counts the tables this window has made; a selection pass started on an
    // earlier one must not read the table of a later opening.
    std::uint64_t m_tableGeneration = 0;
};

}  // namespace volmar
