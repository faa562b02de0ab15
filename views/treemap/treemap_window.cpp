/*
 * Puts the picture of one tree into a window with its path, legend, sums and a line of text for a
 * single tile. What is shown is read through m_source, which SetTree points at a table and data
 * owned elsewhere; the view keeps a pointer to m_source, so it must be complete before the view
 * lays out. ShowDirectory changes the branch in view. CompareWith reads an older scan beside the
 * tree and hooks the result into m_source, until DropCompare unhooks it. Clicks and keys lead to
 * ShowDirectory, to the view's keyboard tile or to the handlers the tree window gives.
 */
#include "views/treemap/treemap_window.h"

#include <cmath>
#include <limits>

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "drives/format.h"
#include "platform/application.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"
#include "platform/windows.h"
#include "platform/yield.h"
#include "saved/saved_scan_lister.h"
#include "tree/display_text.h"
#include "tree/scanner.h"
#include "treemap/file_kinds.h"
#include "views/treemap/treemap_legend.h"
#include "views/treemap/treemap_view.h"

namespace volmar {

namespace {

[[nodiscard]] QColor Rgb(std::uint32_t colour)
{
    return QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

[[nodiscard]] QString Bytes(std::int64_t bytes)
{
    return ToQString(FormatThousands(bytes)) + QStringLiteral(" Bytes");
}

[[nodiscard]] QString Directories(std::int64_t count)
{
    // The plural is in the dative, as the sums use it after "in": "neu … in 3 Verzeichnissen".
    return ToQString(FormatThousands(count))
           + (count == 1 ? QStringLiteral(" Verzeichnis") : QStringLiteral(" Verzeichnissen"));
}

// The reading of the older state: nothing on a dialog, the window system
// runs at the scanner's cadence, and it stops when the program ends or the
// tree it is read for goes away.
class QuietProgress final : public ProgressSink {
public:
    void SetProgressTitle(const std::string&) override {}
    void ShowProgress() override {}
    void ShowCurrentPath(const std::string&) override {}
    void ShowHeadline(const std::string&) override {}
    void ShowDirectoryCount(const std::string&) override {}
    void ShowFileCount(const std::string&) override {}
};

// Whether two paths name the same directory, by their text: the file
// system is not asked, since a saved scan's root may lie on a mount that
// does not answer.
[[nodiscard]] bool SameDirectory(std::string a, std::string b)
{
    // The paths come by value, so they can be trimmed in place. "/home//" becomes "/home", while
    // "/" keeps its one slash instead of becoming empty.
    for (std::string* path : {&a, &b})
        while (path->size() > 1 && path->back() == '/')
            path->pop_back();
    return a == b;
}

class ReadingHost final : public ScanHost {
public:
    explicit ReadingHost(const TreemapSource& source) : m_source(source) {}
    void Yield() override { volmar::Yield(); }
    // m_source refers to the window's own source, so a SetTree without a tree that runs during
    // Yield stops the scan here. A change to another tree does not stop it; CompareWith notices
    // that after the scan.
    bool StopRequested() override { return ProgramEnding() || !m_source.Data; }

private:
    const TreemapSource& m_source;
};

void SetHeaderLook(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(0, 128, 128));
    palette.setColor(QPalette::WindowText, Qt::yellow);
    label->setPalette(palette);
    // A label does not paint its Window colour unless the filling is turned on.
    label->setAutoFillBackground(true);
    QFont font = SansPixelFont(12);
    font.setBold(true);
    label->setFont(font);
    label->setContentsMargins(4, 2, 4, 2);
}

}  // namespace

// Qt::Window makes it a window of its own, although the parent still owns and deletes it.
TFlaechenbild::TFlaechenbild(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Flaechenbild"));
    setWindowTitle(QStringLiteral("Flächenbild"));
    setFont(SystemFont(13));
    resize(820, 640);

    ZurueckButton = new QPushButton(QStringLiteral("zurück"), this);
    ZurueckButton->setObjectName(QStringLiteral("ZurueckButton"));
    ZurueckButton->setToolTip(QStringLiteral("eine Ebene nach oben (Rücktaste)"));
    // The buttons take no focus, so the keys keep going to the view. The view does not handle
    // them, and Qt passes them up to keyPressEvent here.
    ZurueckButton->setFocusPolicy(Qt::NoFocus);
    VergleichenButton = new QPushButton(QStringLiteral("Vergleichen mit…"), this);
    VergleichenButton->setObjectName(QStringLiteral("VergleichenButton"));
    VergleichenButton->setToolTip(QStringLiteral("mit einem gespeicherten Scan vergleichen: was gewachsen ist"));
    VergleichenButton->setFocusPolicy(Qt::NoFocus);
    Ausgabe_Pfad = new QLabel(this);
    Ausgabe_Pfad->setObjectName(QStringLiteral("Ausgabe_Pfad"));
    SetHeaderLook(Ausgabe_Pfad);
    // With Ignored a long path is cut at the label's edge; otherwise its length would set the
    // least width of the window.
    Ausgabe_Pfad->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_view = new TreemapView(this);
    m_legend = new TreemapLegend(this);
    Ausgabe_Summen = new QLabel(this);
    Ausgabe_Summen->setObjectName(QStringLiteral("Ausgabe_Summen"));
    Ausgabe_Summen->setWordWrap(true);
    // Since the text is read as HTML, paths and names put into it must be escaped: a directory's
    // name may hold "<" or "&".
    Ausgabe_Summen->setTextFormat(Qt::RichText);
    Ausgabe_Kachel = new QLabel(this);
    Ausgabe_Kachel->setObjectName(QStringLiteral("Ausgabe_Kachel"));
    Ausgabe_Kachel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* top = new QHBoxLayout;
    top->addWidget(ZurueckButton);
    top->addWidget(VergleichenButton);
    top->addWidget(Ausgabe_Pfad, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_legend);
    layout->addWidget(Ausgabe_Summen);
    layout->addWidget(Ausgabe_Kachel);

    connect(ZurueckButton, &QPushButton::clicked, this, &TFlaechenbild::ZurueckButtonClick);
    connect(VergleichenButton, &QPushButton::clicked, this, &TFlaechenbild::VergleichenButtonClick);
    connect(m_view, &TreemapView::TileClicked, this, &TFlaechenbild::TileClicked);
    connect(m_view, &TreemapView::TileDoubleClicked, this, &TFlaechenbild::TileDoubleClicked);
    connect(m_view, &TreemapView::TileMenuRequested, this, &TFlaechenbild::TileMenuAsked);
    connect(Ausgabe_Summen, &QLabel::linkActivated, this, [this](const QString& link) {
        bool ok = false;
        // The link holds the table index that ShowSums wrote into it as a decimal number. It is
        // checked against the data of now before it is used.
        const std::uint32_t index = link.toUInt(&ok);
        if (ok && m_source.Data && index < m_source.Data->DirectoryCount()) {
            ShowDirectory(index);
            if (m_select)
                m_select(index);
        }
    });
    setFocusProxy(m_view);
    // With no tree yet, this fills the legend with the file kinds and leaves the sums empty.
    ShowSums();
}

TFlaechenbild::~TFlaechenbild() = default;

void TFlaechenbild::SetTree(const DirectoryTable* table, const TreemapData* data, const std::string& rootName,
                            char separator)
{
    // The comparison was made with the tree now leaving, so it goes before m_source names another.
    DropCompare();
    m_view->SetMarkedDirectory(-1);
    m_source.Separator = separator;
    m_source.Table = table;
    // Without a table the data is left out too, so that Data alone tells whether there is a tree;
    // the other methods test just that.
    m_source.Data = table ? data : nullptr;
    m_source.RootName = rootName;
    // The view lays out within this call, so the fields of m_source have to be set before it.
    m_view->SetSource(m_source.Data ? &m_source : nullptr, 0);
    ShowPath();
    ShowSums();
}

void TFlaechenbild::DropCompare()
{
    m_otherRoot = false;
    // The pointers are cleared before the objects they name are destroyed, so the view cannot
    // follow them afterwards. The view is not told here: SetTree and CompareWith have it lay out
    // again once m_source is filled.
    m_source.Old = nullptr;
    m_source.Comparison = nullptr;
    m_comparison.reset();
    m_old.reset();
    m_oldTable.reset();
}

void TFlaechenbild::ShowDirectory(std::uint32_t index)
{
    if (!m_source.Data || index >= m_source.Data->DirectoryCount())
        return;
    // SetSource also takes the keyboard off its tile, which is why ZurueckButtonClick sets it
    // again afterwards.
    m_view->SetSource(&m_source, index);
    ShowPath();
}

void TFlaechenbild::MarkSelectedLine(std::int64_t line)
{
    // A line of the tree list and the directory's index in the table are the same number, so it
    // goes on unchanged; -1 removes the mark.
    m_view->SetMarkedDirectory(line);
}

std::uint32_t TFlaechenbild::ShownDirectory() const
{
    return m_view->Top();
}

void TFlaechenbild::ShowPath()
{
    if (!m_source.Data) {
        Ausgabe_Pfad->setText(QStringLiteral(" kein Baum eingelesen"));
        setWindowTitle(QStringLiteral("Flächenbild"));
        ZurueckButton->setEnabled(false);
        VergleichenButton->setEnabled(false);
        Ausgabe_Kachel->clear();
        return;
    }
    const std::uint32_t top = m_view->Top();
    const QString path = ToQString(TreemapPath(*m_source.Table, m_source.RootName, top, m_source.Separator));
    const std::int64_t files = m_source.Data->BranchFiles(top);
    // The texts go in with one call of arg, which replaces the placeholders together, so a "%2"
    // inside the path stays as it is.
    Ausgabe_Pfad->setText(QStringLiteral(" %1 – %2, %3 %4")
                              .arg(path, Bytes(m_source.Data->BranchUsage(top)), ToQString(FormatThousands(files)),
                                   files == 1 ? QStringLiteral("Datei") : QStringLiteral("Dateien")));
    setWindowTitle(QStringLiteral("Flächenbild – ") + path);
    ZurueckButton->setEnabled(top != 0);
    // Events run while an older scan is read, so the user can open another directory meanwhile;
    // that must not turn the button on again.
    VergleichenButton->setEnabled(!m_reading);
    // The line described a tile of the branch shown before.
    Ausgabe_Kachel->clear();
}

void TFlaechenbild::ShowSums()
{
    std::vector<LegendEntry> entries;
    if (m_comparison) {
        // The casts rely on the values of Change running from 0 to 3; a further one needs a higher
        // bound here to get its legend entry.
        for (int c = 0; c < 4; ++c)
            entries.push_back({Rgb(ChangeColour(static_cast<Change>(c))),
                               QString::fromUtf8(ChangeLabel(static_cast<Change>(c)))});
    } else {
        for (int k = 0; k < FileKindCount; ++k)
            entries.push_back({Rgb(FileKindColour(static_cast<FileKind>(k))),
                               QString::fromUtf8(FileKindLabel(static_cast<FileKind>(k)))});
        entries.push_back({Rgb(RestColour), QString::fromUtf8(RestLabel)});
    }
    m_legend->SetEntries(std::move(entries));
    if (!m_source.Data) {
        Ausgabe_Summen->clear();
        return;
    }
    const TreemapData& data = *m_source.Data;
    const std::int64_t files = data.BranchFiles(0);
    // The root at index 0 is not counted: with 4 entries in the data the text says 3. The sentence
    // is escaped as a whole once filled; the parts added below bring tags and therefore escape
    // just their texts.
    QString text = QStringLiteral("Fläche: Tatsächliche Bytes. Gesamt %1 in %2 %3 und %4.")
                       .arg(Bytes(data.BranchUsage(0)), ToQString(FormatThousands(files)),
                            files == 1 ? QStringLiteral("Datei") : QStringLiteral("Dateien"),
                            Directories(data.DirectoryCount() - 1))
                       .toHtmlEscaped();
    if (data.UnreadDirectories == 1)
        text += QStringLiteral("<br><font color=\"#800000\">1 Verzeichnis war nicht ganz lesbar; was in ihm nicht "
                               "gelesen wurde, fehlt im Bild.</font>");
    else if (data.UnreadDirectories > 1)
        text += QStringLiteral("<br><font color=\"#800000\">%1 Verzeichnisse waren nicht ganz lesbar; was in ihnen "
                               "nicht gelesen wurde, fehlt im Bild.</font>")
                    .arg(ToQString(FormatThousands(data.UnreadDirectories)));
    if (m_comparison) {
        const TreemapComparison& c = *m_comparison;
        // The total change comes from BranchSize, not from the BranchUsage of the first sentence,
        // so the two sentences need not add up. A tree that went from 700 to 500 gives -200.
        const std::int64_t change = data.BranchSize(0) - m_old->BranchSize(0);
        // The caller names the sign and the amount is shown without its own, so a figure may be
        // stored negative or positive. A change of -200 with "-" reads "-200 Bytes"; 0 gets no
        // sign.
        const auto signed_ = [](std::int64_t bytes, const char* sign) {
            return (bytes != 0 ? QString::fromLatin1(sign) : QString()) + Bytes(bytes < 0 ? -bytes : bytes);
        };
        text += QStringLiteral("<br>")
                + QStringLiteral("Verglichen mit %1 (Bytes wie gespeichert): gewachsen %2, geschrumpft %3, neu %4 "
                                 "in %5, entfernt %6 in %7; zusammen %8.")
                      .arg(ToQString(DisplayCut(DisplayName(m_source.OldName))), signed_(c.GrownBytes, "+"),
                           signed_(c.ShrunkBytes, "-"), signed_(c.NewBytes, "+"), Directories(c.NewDirectories),
                           signed_(c.RemovedBytes, "-"), Directories(c.RemovedDirectories),
                           signed_(change, change >= 0 ? "+" : "-"))
                      .toHtmlEscaped();
        if (m_otherRoot)
            text += QStringLiteral("<br><font color=\"#800000\">Der gespeicherte Scan ist nicht von diesem Verzeichnis "
                                   "(%1); verglichen wird trotzdem Pfad für Pfad.</font>")
                        .arg(ToQString(DisplayCut(DisplayName(m_old ? m_source.OldName : std::string()))).toHtmlEscaped());
        // The index is filled in first by a call of its own, and path and bytes then together, so
        // a percent sign in the path is not replaced. The handler in the constructor turns the
        // index back into a directory.
        if (c.LargestGrowth != NoMatch)
            text += QStringLiteral("<br>Größter Zuwachs: <a href=\"%1\">%2</a> (+%3)")
                        .arg(c.LargestGrowth)
                        .arg(ToQString(TreemapPath(*m_source.Table, m_source.RootName, c.LargestGrowth, m_source.Separator))
                                 .toHtmlEscaped(),
                             Bytes(c.LargestGrowthBytes));
    }
    Ausgabe_Summen->setText(text);
}

void TFlaechenbild::TileClicked(int tile)
{
    const auto& tiles = m_view->Tiles();
    if (tile < 0 || tile >= static_cast<int>(tiles.size()))
        return;
    // The keyboard goes on from the level-one tile that holds the click.
    int level = tile;
    // Parent is a position in the same list, and 0 for a level-one tile. A click on tile 9 with
    // parent 5, whose own parent is 0, puts the keyboard on 5, while text and selection stay with
    // 9.
    while (level > 0 && tiles[level].Parent > 0)
        level = tiles[level].Parent;
    m_view->SetFocusTile(level);
    Ausgabe_Kachel->setText(m_view->TileText(tile).replace(QLatin1Char('\n'), QStringLiteral(" – ")));
    // A file or rest tile selects the directory it lies in.
    if (m_select)
        m_select(tiles[tile].Directory);
}

void TFlaechenbild::TileDoubleClicked(int tile)
{
    const auto& tiles = m_view->Tiles();
    if (tile < 0 || tile >= static_cast<int>(tiles.size()))
        return;
    // A file or rest tile opens its directory as well; if that is the one already on top, the same
    // branch is laid out again.
    ShowDirectory(tiles[tile].Directory);
}

// The user pressed "zurück" or Backspace.
void TFlaechenbild::ZurueckButtonClick()
{
    // Backspace comes here without regard to whether the button is enabled, so the root has to be
    // caught here too.
    if (!m_source.Data || m_view->Top() == 0)
        return;
    // Read before ShowDirectory, which changes Top.
    const std::uint32_t from = m_view->Top();
    ShowDirectory(m_source.Data->Parent(from));
    // The keyboard is on the directory it came from.
    const auto& tiles = m_view->Tiles();
    // If the directory has no level-one tile of its own in the parent's layout, the keyboard is
    // left on none.
    for (std::size_t i = 1; i < tiles.size(); ++i)
        if (tiles[i].Parent == 0 && tiles[i].Kind == TileKind::Directory && tiles[i].Directory == from)
            m_view->SetFocusTile(static_cast<int>(i));
}

void TFlaechenbild::MoveFocus(int dx, int dy)
{
    const auto& tiles = m_view->Tiles();
    const int from = m_view->FocusTile();
    const auto centre = [&](int i) {
        const TileRect& r = tiles[i].Rect;
        return QPointF(r.X + r.W / 2, r.Y + r.H / 2);
    };
    int best = -1;
    double bestScore = std::numeric_limits<double>::max();
    for (std::size_t i = 1; i < tiles.size(); ++i) {
        // The keyboard moves among the level-one tiles; what lies deeper is reached by opening a
        // directory.
        if (tiles[i].Parent != 0)
            continue;
        // This takes the first level-one tile in the list, so it is the largest just as long as
        // LayOutTreemap puts that one first.
        if (from <= 0) { // the first key goes to the largest tile
            best = static_cast<int>(i);
            break;
        }
        if (static_cast<int>(i) == from)
            continue;
        const QPointF d = centre(static_cast<int>(i)) - centre(from);
        const double along = d.x() * dx + d.y() * dy;
        // Leaves out tiles behind the current one or level with it; the half pixel allows for
        // rounding in the layout.
        if (along <= 0.5)
            continue;
        // One of dx and dy is 0, so this is the distance aside from the key's direction, and it
        // counts double. Going right from (100, 100), a tile centred at (150, 110) scores 50 + 2 *
        // 10 = 70 and one at (130, 140) scores 30 + 2 * 40 = 110, so the first wins.
        const double across = std::abs(d.x() * dy) + std::abs(d.y() * dx);
        const double score = along + 2 * across;
        if (score < bestScore) {
            bestScore = score;
            best = static_cast<int>(i);
        }
    }
    // At the edge of the picture no tile lies that way, and the keyboard stays where it is.
    if (best < 0)
        return;
    // Unlike a click, a move by key does not call m_select, so the line in the tree window stays
    // as it was.
    m_view->SetFocusTile(best);
    Ausgabe_Kachel->setText(m_view->TileText(best).replace(QLatin1Char('\n'), QStringLiteral(" – ")));
}

void TFlaechenbild::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Backspace: ZurueckButtonClick(); return;
    case Qt::Key_Left: MoveFocus(-1, 0); return;
    case Qt::Key_Right: MoveFocus(1, 0); return;
    case Qt::Key_Up: MoveFocus(0, -1); return;
    case Qt::Key_Down: MoveFocus(0, 1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const int tile = m_view->FocusTile();
        // The test for tile > 0 also keeps -1, no tile, from being used as a subscript. On a file
        // or rest tile Return does nothing, unlike a double-click.
        if (tile > 0 && m_view->Tiles()[tile].Kind == TileKind::Directory)
            ShowDirectory(m_view->Tiles()[tile].Directory);
        return;
    }
    // This goes through closeEvent, so the window is hidden and keeps its branch and comparison.
    case Qt::Key_Escape: close(); return;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        if (event->key() == Qt::Key_Menu || event->modifiers() == Qt::ShiftModifier) {
            // Sent as a keyboard request, so that the view's contextMenuEvent places the menu on
            // the keyboard's tile; it does not read the empty points in that case. F10 without
            // Shift goes on to the base class.
            QContextMenuEvent ask(QContextMenuEvent::Keyboard, QPoint(), QPoint());
            QApplication::sendEvent(m_view, &ask);
            return;
        }
        break;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

void TFlaechenbild::closeEvent(QCloseEvent* event)
{
    // Closing only hides it, like every side window.
    if (!ProgramEnding()) {
        hide();
        event->ignore();
        return;
    }
    event->accept();
}

// The user pressed "Vergleichen mit…".
void TFlaechenbild::VergleichenButtonClick()
{
    if (!m_source.Data || m_reading)
        return;
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Gespeicherten Scan zum Vergleich wählen"),
                                                      QString(), QStringLiteral("Gespeicherte Scans (*.json);;Alle Dateien (*)"));
    // The name is empty when the dialog was cancelled. Events ran while it was open, so
    // CompareWith checks again that there is a tree.
    if (!file.isEmpty())
        CompareWith(ToUtf8(file));
}

// Returns true once the picture shows the comparison. A file that cannot be opened or read leaves
// an earlier comparison in place, since DropCompare comes after those checks.
bool TFlaechenbild::CompareWith(const std::string& file)
{
    if (!m_source.Data || m_reading)
        return false;
    SavedScanFault fault;
    std::unique_ptr<SavedScanLister> lister = SavedScanLister::Open(file, fault);
    if (!lister) {
        ShowWarning(QStringLiteral("Der Vergleichsscan lässt sich nicht öffnen:\n")
                        + ToQString(SavedScanFaultText(file, fault)), this);
        return false;
    }
    auto table = std::make_unique<DirectoryTable>();
    auto old = std::make_unique<TreemapData>();
    ScanRequest request = SavedScanRequest(*lister);
    // One pass over the saved scan serves both: it fills the table and reports to the observer,
    // which gathers the picture's data.
    request.Observer = old.get();
    TreeFigures figures;
    QuietProgress quiet;
    ReadingHost host(m_source);
    // Remembered to tell after the scan whether SetTree has changed the tree meanwhile.
    const TreemapData* readFor = m_source.Data;
    // ScanDrive lets events run through the host's Yield, so a second compare could start inside
    // this one; the flag turns it away.
    m_reading = true;
    VergleichenButton->setEnabled(false);
    Ausgabe_Kachel->setText(QStringLiteral("Lese den Vergleichsscan …"));
    // Painted at once, since the scan starts before the event loop would get to it.
    Ausgabe_Kachel->repaint();
    const ScanOutcome outcome = ScanDrive(request, *table, figures, *lister, quiet, host);
    m_reading = false;
    if (m_source.Data != readFor || ProgramEnding())
        return false; // the tree went away meanwhile
    VergleichenButton->setEnabled(true);
    Ausgabe_Kachel->clear();
    if (lister->Failed()) {
        ShowWarning(QStringLiteral("Der Vergleichsscan lässt sich nicht lesen:\n")
                        + ToQString(SavedScanFaultText(file, lister->Fault())), this);
        return false;
    }
    old->UnreadDirectories = static_cast<std::int64_t>(outcome.Unread.size());
    // The data is finished against the complete table before CompareTreemaps reads the two
    // together.
    old->Finish(*table);
    DropCompare();
    m_comparison = std::make_unique<TreemapComparison>(CompareTreemaps(*m_source.Table, *m_source.Data, *table, *old));
    // Moving the pointers leaves table and data at their addresses, so references the comparison
    // may hold to them stay good. The members keep them until DropCompare.
    m_oldTable = std::move(table);
    m_old = std::move(old);
    m_source.Old = m_old.get();
    m_source.Comparison = m_comparison.get();
    m_source.OldName = lister->RootName() + " (" + DisplayName(file) + ")";
    // Another root does not refuse the comparison; it makes ShowSums add a line that says so.
    m_otherRoot = !SameDirectory(lister->RootName(), m_source.Table->RootReadPath());
    // Rebuild keeps the branch in view and looks for the keyboard's tile again, where
    // ShowDirectory would drop it. It comes after m_source is filled, since the next paint takes
    // its colours from there.
    m_view->Rebuild();
    ShowSums();
    return true;
}

}  // namespace volmar
