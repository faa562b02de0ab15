#include "views/tree/tree_window.h"

#include <optional>

#include <QCloseEvent>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>

#include "drives/format.h"
#include "drives/inventory.h"
#include "listing/lister_factory.h"
#include "platform/application.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"
#include "platform/windows.h"
#include "platform/yield.h"
#include "tree/depth_steps.h"
#include "tree/display_text.h"
#include "tree/figure_labels.h"
#include "tree/scan_request.h"
#include "tree/scanner.h"
#include "tree/tree_lines.h"
#include "views/tree/progress_dialog.h"
#include "views/tree/tree_list_model.h"

namespace volmar {

namespace {

// Above this many directories below the root the path panel announces the
// rebuild of the lines.
constexpr std::uint32_t AnnouncedRebuild = 150;

const QColor ComputingColour = Qt::blue;
// The path panel's text where the drive's root could not be read.
const QColor ProblemColour = Qt::darkRed;

// The scan's view of the drive in the window: every call goes to the
// window's lister, and before each the progress dialog puts on the screen
// what it was given and does not show yet, once a frame has passed since it
// last painted, so that the user sees the directory being read while the
// scanner reads. Before the root is read it always does: the first texts of
// a scan are on the screen before anything can wait on the disk.
class ReaderShowingProgress final : public DirectoryReader {
public:
    ReaderShowingProgress(std::unique_ptr<DirectoryReader> inner, TForm3& progress, bool root)
        : m_inner(std::move(inner)), m_progress(progress), m_starting(root)
    {
    }
    bool Next(DirectoryItem& item) override
    {
        m_progress.PaintBeforeReading(m_starting);
        m_starting = false;
        return m_inner->Next(item);
    }
    std::unique_ptr<DirectoryReader> OpenChild(std::string_view name) override
    {
        m_progress.PaintBeforeReading(false);
        return Wrapped(m_inner->OpenChild(name), m_progress, false);
    }
    static std::unique_ptr<DirectoryReader> Wrapped(std::unique_ptr<DirectoryReader> reader, TForm3& progress,
                                                    bool root)
    {
        return reader ? std::make_unique<ReaderShowingProgress>(std::move(reader), progress, root) : nullptr;
    }

private:
    std::unique_ptr<DirectoryReader> m_inner;
    TForm3& m_progress;
    bool m_starting; // the root's first entry is still to come
};

class ListerShowingProgress final : public DirectoryLister {
public:
    ListerShowingProgress(DirectoryLister& inner, TForm3& progress) : m_inner(inner), m_progress(progress) {}
    ListingWaiter* SetWaiter(ListingWaiter* waiter) override { return m_inner.SetWaiter(waiter); }
    std::unique_ptr<DirectoryReader> OpenRoot(const std::string& path, int* error) override
    {
        m_progress.PaintBeforeReading(true);
        return ReaderShowingProgress::Wrapped(m_inner.OpenRoot(path, error), m_progress, true);
    }

private:
    DirectoryLister& m_inner;
    TForm3& m_progress;
};

// The progress dialog while a saved scan is read: titled by the file, as
// the window's opening reads the file and no drive.
class SavedScanProgress final : public ProgressSink {
public:
    SavedScanProgress(ProgressSink& inner, std::string title) : m_inner(inner), m_title(std::move(title)) {}
    void SetProgressTitle(const std::string&) override { m_inner.SetProgressTitle(m_title); }
    void ShowProgress() override { m_inner.ShowProgress(); }
    void ShowCurrentPath(const std::string& path) override { m_inner.ShowCurrentPath(path); }
    void ShowHeadline(const std::string& headline) override { m_inner.ShowHeadline(headline); }
    void ShowDirectoryCount(const std::string& count) override { m_inner.ShowDirectoryCount(count); }
    void ShowFileCount(const std::string& count) override { m_inner.ShowFileCount(count); }

private:
    ProgressSink& m_inner;
    std::string m_title;
};

}  // namespace

// The scan's surroundings in the window: the real yield, and a stop when the
// user confirmed the cancel question, the window is closing or the program
// ends.
class TForm2::ScanHostOfWindow final : public ScanHost {
public:
    explicit ScanHostOfWindow(const TForm2& window) : m_window(window) {}
    void Yield() override { volmar::Yield(); }
    bool StopRequested() override { return ScanAborted() || m_window.m_treeClosing || ProgramEnding(); }
    // Waits for a slow disk in the event loop, woken by the listing's arrival.
    void WaitForDisk() override { WaitForEvents(); }
    bool SleepsForDisk() const override { return true; }
    void WakeFromDisk() override { m_waker.Wake(); }

private:
    const TForm2& m_window;
    EventLoopWaker m_waker;
};

// A selection pass's view of the window. It holds the table generation the
// pass started on: once the window closed, or closed and opened again inside
// one of the pass's yields, the pass counts the tree as closing.
class TForm2::PassHost final : public SelectionHost {
public:
    explicit PassHost(TForm2& window) : m_window(window), m_generation(window.m_tableGeneration) {}

    std::int64_t SelectedLine() override { return m_window.m_selectedLine; }
    bool TreeClosing() override
    {
        return m_window.m_treeClosing || m_window.m_tableGeneration != m_generation || ProgramEnding();
    }
    void ShowFigures(FigureMode mode) override { m_window.ShowFigures(mode); }
    void Yield() override
    {
        m_window.PaintFiguresWhenDue();
        volmar::Yield();
    }
    void WaitForDisk() override
    {
        m_window.PaintFiguresWhenDue();
        WaitForEvents();
    }
    bool SleepsForDisk() const override { return true; }
    void WakeFromDisk() override { m_waker.Wake(); }

private:
    TForm2& m_window;
    EventLoopWaker m_waker;
    std::uint64_t m_generation;
};

TForm2::TForm2(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      m_lister(MakeSystemLister())
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Baumdarstellung"));
    QFont font = SystemFont(13);
    font.setBold(true);
    setFont(font);
    SetFixedClientSize(this, 607, 555);
    ResetFigures(m_figures);
    BuildControls();
    CenterOnScreen(this);
}

TForm2::~TForm2() = default;

void TForm2::SetProgressDialog(TForm3* dialog)
{
    m_progress = dialog;
}

void TForm2::SetLister(std::unique_ptr<DirectoryLister> lister)
{
    if (lister && !IsInUse())
        m_lister = std::move(lister);
}

bool TForm2::IsInUse() const
{
    return m_scanning || m_open || isVisible();
}

void TForm2::SetSavedScan(std::unique_ptr<SavedScanLister> lister, std::string file)
{
    if (IsInUse())
        return;
    m_saved = std::move(lister);
    m_savedFile = std::move(file);
}

ScanRequest TForm2::OpeningRequest()
{
    m_selection = TheDriveSelection();
    m_savedListedUsage = false;
    if (!m_saved)
        return DriveScanRequest(m_selection, TheDriveInventory());
    ScanRequest request = SavedScanRequest(*m_saved);
    m_savedListedUsage = request.ListedUsage;
    m_selection.ClusterSize = request.ClusterSize;
    m_selection.HasVolumeLabel = false;
    m_selection.ClusterSizeText = request.ListedUsage || request.ClusterSize <= 0
                                      ? std::string("unbekannt")
                                      : FormatThousands(request.ClusterSize);
    return request;
}

void TForm2::RefuseSavedScan()
{
    const QString text = ToQString(SavedScanFaultText(m_savedFile, m_saved->Fault()));
    m_saved.reset();
    if (m_progress)
        m_progress->CloseProgress();
    FormClose();
    QTimer::singleShot(0, this, [this, text] {
        if (!m_open)
            hide();
        ShowWarning(QStringLiteral("Der gespeicherte Scan lässt sich nicht öffnen:\n") + text, parentWidget());
    });
}

void TForm2::SetMaxDirectories(std::uint32_t maxDirectories)
{
    m_maxDirectories = maxDirectories;
}

void TForm2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The scan runs here, before the window system maps the window, so the
    // window appears with its tree. A show while open (a de-iconify, or a
    // show from inside the scan's own yields) scans nothing.
    if (event->spontaneous() || m_open)
        return;
    FormShow();
}

void TForm2::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_open)
        return;
    if (m_scanning)
        m_treeClosing = true; // the opening ends in FormClose once the scan has stopped
    else
        FormClose();
}

void TForm2::closeEvent(QCloseEvent* event)
{
    if (m_scanning && !ProgramEnding()) {
        // Not yet on the screen: the scan stops at its next test, and the
        // opening then ends in FormClose.
        m_treeClosing = true;
        event->ignore();
        return;
    }
    if (ProgramEnding()) {
        event->accept();
        return;
    }
    // Closing only hides the window; it lives until the program ends.
    FormClose();
    hide();
    event->ignore();
}

// The user double-clicked a drive row: the window is being shown.
void TForm2::FormShow()
{
    m_open = true;
    m_treeClosing = false;
    m_table = std::make_unique<DirectoryTable>(m_maxDirectories);
    ++m_tableGeneration;
    m_selectedLine = -1;
    m_rootProblem.clear();

    const ScanRequest request = OpeningRequest();
    const std::shared_ptr<SavedScanLister> saved = m_saved;
    DirectoryLister& source = saved ? static_cast<DirectoryLister&>(*saved) : *m_lister;

    SilentProgress silent;
    ProgressSink& shown = m_progress ? static_cast<ProgressSink&>(*m_progress) : silent;
    SavedScanProgress savedProgress(shown, "Lese gespeicherten Scan " + DisplayName(m_savedFile));
    ProgressSink& sink = saved ? static_cast<ProgressSink&>(savedProgress) : shown;
    std::optional<ListerShowingProgress> showing;
    if (m_progress)
        showing.emplace(source, *m_progress);
    DirectoryLister& lister = showing ? static_cast<DirectoryLister&>(*showing) : source;
    ScanHostOfWindow host(*this);
    m_scanning = true;
    const ScanOutcome outcome = ScanDrive(request, *m_table, m_figures, lister, sink, host);
    m_scanning = false;

    if (m_treeClosing || ProgramEnding()) {
        if (m_progress)
            m_progress->CloseProgress();
        FormClose();
        if (!ProgramEnding())
            QTimer::singleShot(0, this, [this] {
                if (!m_open)
                    hide();
            });
        return;
    }

    if (saved && saved->Failed()) {
        RefuseSavedScan();
        return;
    }

    m_model->SetTable(m_table.get(), TreeDepth());
    // No line is selected, and none shows the focus frame: the list would
    // make its first line the current one when it gets the focus.
    DynaTreeListBox->setCurrentIndex(QModelIndex());
    ShowFigures(FigureMode::Done);
    // The figures shown are the root's, so the path panel names the root;
    // where the root could not be read it says why the tree is empty.
    m_rootProblem = ToQString(RootProblemText(request, outcome));
    if (m_rootProblem.isEmpty())
        PaintText(Ausgabe_aktVZ, ToQString(FullPath(*m_table, 0)), Qt::black);
    else
        PaintText(Ausgabe_aktVZ, m_rootProblem, ProblemColour);
    BaumtiefeScrollBar1->setValue(TreeDepth());
    if (m_progress)
        m_progress->CloseProgress();
    if (outcome.TableFull)
        QTimer::singleShot(0, this, &TForm2::ShowTableFullNotice);
}

// The user closed the window (back button, Esc or the system menu).
void TForm2::FormClose()
{
    m_treeClosing = true;
    m_open = false;
    m_selectedLine = -1;
    m_model->SetTable(nullptr, TreeDepth());
    m_table.reset();
    m_saved.reset(); // the next opening reads a drive again
}

void TForm2::ShowTableFullNotice()
{
    if (!m_open || !m_table || !m_table->IsFull())
        return;
    ShowInformation(QStringLiteral("Das Laufwerk hat mehr Verzeichnisse, als die Baumdarstellung fassen kann. "
                                   "Eingelesen sind die ersten %1 Verzeichnisse; weitere Verzeichnisse und ihre "
                                   "Dateien fehlen, und die Zahlen gelten nur für den eingelesenen Teil.")
                        .arg(ToQString(FormatThousands(m_table->Count()))),
                    this);
}

void TForm2::PaintText(QLabel* panel, const QString& text, const QColor& colour)
{
    QPalette palette = panel->palette();
    const bool recolour = palette.color(QPalette::WindowText) != colour;
    const bool rewrite = panel->text() != text;
    if (!recolour && !rewrite)
        return; // the screen already shows it
    if (recolour) {
        palette.setColor(QPalette::WindowText, colour);
        panel->setPalette(palette);
    }
    if (rewrite)
        panel->setText(text);
    panel->repaint();
}

void TForm2::ShowFigures(FigureMode mode)
{
    // A panel is written and repainted only when its text or its colour
    // changes: the intermediate updates of a selection pass change two or
    // three figures, and repainting all eight would cost the pass more than
    // its reading. And while a pass computes, the panels are painted at most
    // once a frame: a fast pass gives a hundred updates a frame, and each
    // paint on a real screen costs more than reading a hundred files.
    const bool computing = mode == FigureMode::Computing;
    const QColor colour = computing ? ComputingColour : QColor(Qt::black);
    m_figureTexts[0] = {computing ? QStringLiteral("...rechne ") : ToQString(m_selection.ClusterSizeText), colour};
    for (int f = 0; f < FigureCount; ++f) {
        const auto figure = static_cast<Figure>(f);
        PanelText& panel = m_figureTexts[f + 1];
        if (FigureChanged(m_figures, figure)) {
            panel.Text = ToQString(FormatFigure(m_figures, figure));
            MarkFigureShown(m_figures, figure);
        } else if (panel.Text.isNull()) {
            panel.Text = m_figurePanels[f]->text();
        }
        panel.Colour = colour;
    }
    m_figuresUnpainted = true;
    if (!computing || !m_sinceFiguresPainted.isValid()
        || m_sinceFiguresPainted.elapsed() >= m_figureFrameInterval)
        PaintFigures();
}

void TForm2::PaintFiguresWhenDue()
{
    if (m_figuresUnpainted && m_sinceFiguresPainted.elapsed() >= m_figureFrameInterval)
        PaintFigures();
}

void TForm2::PaintFigures()
{
    // The panels take their texts only here: a text set earlier would be
    // painted by the next round of the event loop, as often as ever.
    m_figuresUnpainted = false;
    PaintText(Ausgabe_ClusterSize, m_figureTexts[0].Text, m_figureTexts[0].Colour);
    for (int f = 0; f < FigureCount; ++f)
        PaintText(m_figurePanels[f], m_figureTexts[f + 1].Text, m_figureTexts[f + 1].Colour);
    m_sinceFiguresPainted.start();
}

void TForm2::SelectionChanged()
{
    const QModelIndexList rows = DynaTreeListBox->selectionModel()->selectedRows();
    m_selectedLine = rows.isEmpty() ? -1 : rows.first().row();
    if (!m_refreshing)
        DynaTreeListBoxClick();
}

// The user selected another line of the tree list (mouse or keyboard).
void TForm2::DynaTreeListBoxClick()
{
    if (!m_table || m_treeClosing || m_selectedLine < 0
        || m_selectedLine > static_cast<std::int64_t>(m_table->Count()))
        return;
    if (!m_rootProblem.isEmpty()) {
        // Only the root is listed, and it cannot be read: the panel keeps
        // saying why, and no pass touches the drive again.
        PaintText(Ausgabe_aktVZ, m_rootProblem, ProblemColour);
        return;
    }
    PaintText(Ausgabe_aktVZ, ToQString(FullPath(*m_table, static_cast<std::uint32_t>(m_selectedLine))), Qt::black);
    PassHost host(*this);
    const std::shared_ptr<SavedScanLister> saved = m_saved;
    DirectoryLister& lister = saved ? static_cast<DirectoryLister&>(*saved) : *m_lister;
    SelectionPass(*m_table, m_figures, {m_selection.ClusterSize, m_selection.HasVolumeLabel, m_savedListedUsage},
                  lister, host);
}

void TForm2::SetTreeDepthFromButton(int depth)
{
    TreeDepth() = depth;
    BaumtiefeScrollBar1->setValue(depth); // its change handler finds TreeDepth equal
    REFRESH_AFTER_BAUMTIEFENAENDERUNG();
}

// The user pressed the smaller-depth button.
void TForm2::BaumKleinerSpeedBut1Click()
{
    const int depth = SmallerTreeDepth(TreeDepth());
    if (depth != TreeDepth())
        SetTreeDepthFromButton(depth);
}

// The user pressed the larger-depth button.
void TForm2::BaumGroesserSpeedBut2Click()
{
    const int depth = LargerTreeDepth(TreeDepth());
    if (depth != TreeDepth())
        SetTreeDepthFromButton(depth);
}

// The user pressed the standard-depth button.
void TForm2::BaumSTDSpeedBut3Click()
{
    if (TreeDepth() == StandardTreeDepth)
        return;
    SetTreeDepthFromButton(StandardTreeDepth);
}

// The user moved the depth scroll bar.
void TForm2::BaumtiefeScrollBar1Change()
{
    const int position = BaumtiefeScrollBar1->value();
    if (TreeDepth() == position)
        return;
    TreeDepth() = position;
    REFRESH_AFTER_BAUMTIEFENAENDERUNG();
}

// The user pressed the back button (or Esc).
void TForm2::ZurueckButtonClick()
{
    m_treeClosing = true;
    close();
}

// The user changed TreeDepth with a depth control: every line is redrawn.
void TForm2::REFRESH_AFTER_BAUMTIEFENAENDERUNG()
{
    if (!m_table) {
        m_model->SetTreeDepth(TreeDepth());
        return;
    }
    const bool announce = m_table->Count() > AnnouncedRebuild;
    QString savedPath;
    if (announce) {
        savedPath = Ausgabe_aktVZ->text();
        PaintText(Ausgabe_aktVZ, QStringLiteral(" ...berechne Aststruktur"), ComputingColour);
    }
    // The lines are redrawn in place: rows and selection stay, so no
    // selection pass starts.
    m_refreshing = true;
    m_model->SetTreeDepth(TreeDepth());
    DynaTreeListBox->doItemsLayout();
    m_refreshing = false;
    if (announce)
        PaintText(Ausgabe_aktVZ, savedPath, Qt::black);
    DynaTreeListBox->setFocus();
}

}  // namespace volmar
