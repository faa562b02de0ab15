#include "views/tree/tree_window.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QShowEvent>

#include "listing/lister_factory.h"
#include "platform/application.h"
#include "platform/qt_text.h"
#include "platform/windows.h"
#include "platform/yield.h"
#include "tree/depth_steps.h"
#include "tree/figure_labels.h"
#include "tree/tree_lines.h"
#include "treemap/treemap_data.h"
#include "views/tree/tree_context_menu.h"
#include "views/tree/tree_list_model.h"

namespace volmar {

namespace {

// Above this many directories below the root the path panel announces the
// rebuild of the lines.
constexpr std::uint32_t AnnouncedRebuild = 150;

const QColor ComputingColour = Qt::blue;
// The path panel's text where the drive's root could not be read.
const QColor ProblemColour = Qt::darkRed;

}  // namespace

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
    m_contextMenu = new TreeContextMenu(*this, DynaTreeListBox);
    InstallTreemapEntries();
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

void TForm2::ShowPathOf(std::uint32_t line)
{
    // Where the root could not be read, the panel keeps saying why.
    if (!m_rootProblem.isEmpty())
        PaintText(Ausgabe_aktVZ, m_rootProblem, ProblemColour);
    else
        PaintText(Ausgabe_aktVZ, ToQString(FullPath(*m_table, line)), Qt::black);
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
    ShowPathOf(static_cast<std::uint32_t>(m_selectedLine));
    if (!m_rootProblem.isEmpty())
        return; // only the root is listed, and it cannot be read: no pass touches the drive again
    PassHost host(*this);
    const std::shared_ptr<SavedScanLister> saved = m_saved;
    DirectoryLister& lister = saved ? static_cast<DirectoryLister&>(*saved) : *m_lister;
    ++m_passesRunning;
    const SelectionOutcome pass = SelectionPass(
        *m_table, m_figures, {m_selection.ClusterSize, m_selection.HasVolumeLabel, m_savedListedUsage}, lister, host);
    --m_passesRunning;
    // A pass that did not finish on this opening's table names nothing.
    if (pass.Done && !m_treeClosing)
        NoteUnread(pass.Unread);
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
    // The list takes the focus, unless the user is stepping the depth with
    // the keys of the scroll bar: the next key goes to it again.
    if (!BaumtiefeScrollBar1->hasFocus())
        DynaTreeListBox->setFocus();
}

}  // namespace volmar
