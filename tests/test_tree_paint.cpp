// What the tree window and the progress dialog put on the screen, looked at
// in real widgets and their pixels: the dialog and each text it is given are
// on the screen before the scanner reads on; a selection pass repaints only
// the figures that changed, at most once a frame, and ends with its figures;
// the tree lines join from row to row in one width and the regular face; the
// panels' bevels. Runs under the offscreen platform and once more on a real
// X server (Xvfb), where the screen itself is read back.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

#include "drives/drive_tables.h"
#include "listing/directory_listing.h"
#include "platform/qt_text.h"
#include "platform/windows.h"
#include "tests/open_windows.h"
#include "tests/test_main.h"
#include "tests/test_support.h"
#include "tests/tree_test_support.h"
#include "tests/tree_window_test_support.h"
#include "tree/tree_lines.h"
#include "views/tree/progress_dialog.h"
#include "views/tree/tree_window.h"

using namespace volmar;
using namespace volmar::testing;

namespace {

// Passes every call to the system lister and first tells `probe` what is
// about to happen: "open root", "open" with the display path of the child
// about to be opened, "first next" or "next" with the path of the directory
// being read.
using Probe = std::function<void(const char* what, const std::string& path)>;

class ProbingReader final : public DirectoryReader {
public:
    ProbingReader(std::unique_ptr<DirectoryReader> inner, std::string path, const Probe& probe)
        : m_inner(std::move(inner)), m_path(std::move(path)), m_probe(probe)
    {
    }
    bool Next(DirectoryItem& item) override
    {
        m_probe(m_first ? "first next" : "next", m_path);
        m_first = false;
        return m_inner->Next(item);
    }
    std::unique_ptr<DirectoryReader> OpenChild(std::string_view name) override
    {
        const std::string path = m_path + "\\" + std::string(name);
        m_probe("open", path);
        auto child = m_inner->OpenChild(name);
        return child ? std::make_unique<ProbingReader>(std::move(child), path, m_probe) : nullptr;
    }

private:
    std::unique_ptr<DirectoryReader> m_inner;
    std::string m_path;
    const Probe& m_probe;
    bool m_first = true;
};

class ProbingLister final : public DirectoryLister {
public:
    explicit ProbingLister(Probe probe) : m_probe(std::move(probe)) {}
    ListingWaiter* SetWaiter(ListingWaiter* waiter) override { return m_system->SetWaiter(waiter); }
    std::unique_ptr<DirectoryReader> OpenRoot(const std::string& path, int* error) override
    {
        m_probe("open root", "C:");
        auto root = m_system->OpenRoot(path, error);
        return root ? std::make_unique<ProbingReader>(std::move(root), "C:", m_probe) : nullptr;
    }

private:
    Probe m_probe;
    std::unique_ptr<DirectoryLister> m_system = MakeSystemLister();
};

// The cluster size panel and the seven figure panels, in their order.
const char* const FigurePanelNames[] = {"Ausgabe_ClusterSize", "Ausgabe_FilesAkt", "Ausgabe_BytesAkt",
                                        "Ausgabe_tatsBytesAkt", "Ausgabe_anhAeste", "Ausgabe_Filesges",
                                        "Ausgabe_Bytesges", "Ausgabe_tatsBytesges"};

// Records each paint of a label: when, with which text, in which colour.
class TimedPaintLog final : public QObject {
public:
    struct Paint {
        qint64 Nanoseconds;
        QString Text;
        QColor Colour;
    };
    explicit TimedPaintLog(QLabel* label) : m_label(label)
    {
        m_clock.start();
        label->installEventFilter(this);
    }
    std::vector<Paint> Recorded;
    [[nodiscard]] int Paints() const { return static_cast<int>(Recorded.size()); }
    [[nodiscard]] QString Name() const { return m_label->objectName(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_label && event->type() == QEvent::Paint)
            Recorded.push_back({m_clock.nsecsElapsed(), m_label->text(), m_label->palette().color(QPalette::WindowText)});
        return false;
    }

private:
    QLabel* m_label;
    QElapsedTimer m_clock;
};

// Whether the X server's screen shows `widget` as the widget draws itself.
bool ScreenShows(QWidget* widget)
{
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    const QImage onScreen = QGuiApplication::primaryScreen()
                                ->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    return onScreen == widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool Dark(QRgb pixel)
{
    return qGray(pixel) < 128;
}

// The dark runs of row `y` of `image` as (start, width), left to right.
QList<QPair<int, int>> DarkRuns(const QImage& image, int y)
{
    QList<QPair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x) {
        if (!Dark(image.pixel(x, y)))
            continue;
        const int start = x;
        while (x < image.width() && Dark(image.pixel(x, y)))
            ++x;
        runs.append({start, x - start});
    }
    return runs;
}

}  // namespace

class TestTreePaint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void progressIsOnTheScreenBeforeReading_data();
    void progressIsOnTheScreenBeforeReading();
    void passPaintsFiguresOncePerFrame_data();
    void passPaintsFiguresOncePerFrame();
    void treeLinesJoinInOneWidth_data();
    void treeLinesJoinInOneWidth();
    void progressPanelsHaveBothBevels_data();
    void progressPanelsHaveBothBevels();

private:
    void Select(const QString& root);
    void Open();
    QListView* List() { return Child<QListView>(m_form2, "DynaTreeListBox"); }
    // The text and the colour of each of the eight figure panels.
    QStringList PanelTexts();

    TForm2* m_form2 = nullptr;
    TForm3* m_form3 = nullptr;
    QTemporaryDir m_dir; // A { B { 300 files }, C }, D { 1 file }, E { F }, 250 files in the root
    QTemporaryDir m_small; // A { B, 12 files }, C
};

void TestTreePaint::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString root = m_dir.path();
    VOLMAR_CHECK(MakeDir(root + "/A/B"));
    VOLMAR_CHECK(MakeDir(root + "/A/C"));
    VOLMAR_CHECK(MakeDir(root + "/D"));
    VOLMAR_CHECK(MakeDir(root + "/E/F"));
    for (int n = 0; n < 250; ++n)
        VOLMAR_CHECK(MakeFile(root + "/r" + QString::number(n), 10));
    for (int n = 0; n < 300; ++n)
        VOLMAR_CHECK(MakeFile(root + "/A/B/b" + QString::number(n), 1));
    VOLMAR_CHECK(MakeFile(root + "/D/d", 7));
    VOLMAR_CHECK(MakeDir(m_small.path() + "/A/B"));
    VOLMAR_CHECK(MakeDir(m_small.path() + "/C"));
    for (int n = 0; n < 12; ++n)
        VOLMAR_CHECK(MakeFile(m_small.path() + "/A/f" + QString::number(n), 1));
    m_form2 = new TForm2;
    m_form3 = new TForm3;
    m_form2->SetProgressDialog(m_form3);
}

void TestTreePaint::cleanupTestCase()
{
    delete m_form2;
    delete m_form3;
}

void TestTreePaint::cleanup()
{
    if (m_form2->isVisible())
        m_form2->close();
    QTRY_VERIFY(!m_form2->IsInUse());
    m_form2->SetLister(MakeSystemLister());
    VOLMAR_VERIFY_NO_WINDOW_LEFT(m_form2, m_form3);
}

void TestTreePaint::Select(const QString& root)
{
    SelectDrive(root);
}

void TestTreePaint::Open()
{
    ShowSideWindow(m_form2);
    QVERIFY(QTest::qWaitForWindowExposed(m_form2));
}

void TestTreePaint::progressIsOnTheScreenBeforeReading_data()
{
    QTest::addColumn<bool>("slow");
    QTest::newRow("a fast drive") << false;
    QTest::newRow("a slow drive: 20 ms an entry") << true;
}

void TestTreePaint::progressIsOnTheScreenBeforeReading()
{
    // Before the scanner opens the root the dialog is exposed and painted,
    // and before it reads the root's first entry the path panel shows the
    // root. On a slow drive every panel shows on the screen what it was
    // given before each read, the path panel the directory being opened or
    // read; on a fast one the panels may be a frame behind.
    QFETCH(bool, slow);
    auto* panel1 = Child<QLabel>(m_form3, "Panel1");
    auto* panel2 = Child<QLabel>(m_form3, "Panel2");
    auto* panel3 = Child<QLabel>(m_form3, "Panel3");
    auto* panel4 = Child<QLabel>(m_form3, "Panel4");
    PaintLog dialog(m_form3);
    const std::vector<std::pair<QLabel*, std::shared_ptr<PaintLog>>> panels{
        {panel1, std::make_shared<PaintLog>(panel1)},
        {panel2, std::make_shared<PaintLog>(panel2)},
        {panel3, std::make_shared<PaintLog>(panel3)},
        {panel4, std::make_shared<PaintLog>(panel4)}};
    const PaintLog& path = *panels[1].second;
    const bool realScreen = QGuiApplication::platformName() == QLatin1String("xcb");
    QStringList faults;
    int opened = 0;
    int screenChecks = 0;
    auto fault = [&](const char* what, const std::string& where, const QString& why) {
        if (faults.size() < 10)
            faults << QStringLiteral("%1 %2: %3").arg(QLatin1String(what), ToQString(where), why);
    };
    m_form2->SetLister(std::make_unique<ProbingLister>([&](const char* what, const std::string& where) {
        const std::string_view call(what);
        if (call == "open root") {
            if (!m_form3->isVisible() || !m_form3->windowHandle() || !m_form3->windowHandle()->isExposed())
                fault(what, where, QStringLiteral("the dialog is not exposed"));
            if (dialog.Paints() == 0)
                fault(what, where, QStringLiteral("the dialog is not painted"));
            return;
        }
        opened += call == "open" ? 1 : 0;
        if (!slow && !(call == "first next" && where == "C:"))
            return; // a fast scan's texts may wait for the end of a frame
        if ((call == "open" || call == "first next") && path.LastText() != ToQString(where))
            fault(what, where, QStringLiteral("the path panel shows \"%1\"").arg(path.LastText()));
        for (const auto& [label, recorder] : panels)
            if (recorder->LastText() != label->text())
                fault(what, where, QStringLiteral("%1 set to \"%2\", painted \"%3\"")
                                       .arg(label->objectName(), label->text(), recorder->LastText()));
        // On a real X server the screen itself shows the path panel as the
        // panel draws itself now.
        if (realScreen && (call == "open" || call == "first next") && screenChecks < 3) {
            ++screenChecks;
            if (!ScreenShows(panel2))
                fault(what, where, QStringLiteral("the screen does not show the path panel's text"));
        }
        if (slow)
            QThread::msleep(20);
    }));
    Select(slow ? m_small.path() : m_dir.path());
    VOLMAR_CHECK(Open());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QCOMPARE(opened, slow ? 3 : 6);
    QCOMPARE(m_form2->Figures().FilesGes, slow ? 12 : 551);
    if (realScreen)
        QCOMPARE(screenChecks, slow ? 3 : 1);
}

void TestTreePaint::passPaintsFiguresOncePerFrame_data()
{
    QTest::addColumn<int>("frame");        // the window's frame interval, milliseconds
    QTest::addColumn<int>("entryMicros");  // how long the pass waits before each entry
    QTest::newRow("no frame limit: every update") << 0 << 0;
    QTest::newRow("a fast pass") << 16 << 0;
    QTest::newRow("a slow pass: 300 us an entry") << 16 << 300;
}

void TestTreePaint::passPaintsFiguresOncePerFrame()
{
    // 1,010 empty files: the intermediate updates change the two file
    // counts only; the byte figures, the branches and the cluster size stay
    // as they are and are painted only when they turn blue and black again.
    // While the pass computes, no panel is painted twice within a frame;
    // its end is painted at once, and shows what a pass shows that paints
    // every update.
    QFETCH(int, frame);
    QFETCH(int, entryMicros);
    QTemporaryDir dir;
    for (int n = 0; n < 1010; ++n)
        VOLMAR_CHECK(MakeFile(dir.path() + "/e" + QString::number(n), 0));
    VOLMAR_CHECK(MakeDir(dir.path() + "/sub"));
    bool passing = false;
    m_form2->SetLister(std::make_unique<ProbingLister>([&](const char* what, const std::string&) {
        if (passing && entryMicros > 0 && std::string_view(what) == "next")
            QThread::usleep(static_cast<unsigned long>(entryMicros));
    }));
    Select(dir.path());
    VOLMAR_CHECK(Open());
    QCOMPARE(m_form2->Figures().FilesGes, 1010);

    m_form2->SetFigureFrameInterval(frame);
    std::vector<std::unique_ptr<TimedPaintLog>> logs;
    for (const char* name : FigurePanelNames)
        logs.push_back(std::make_unique<TimedPaintLog>(Child<QLabel>(m_form2, name)));
    passing = true;
    QElapsedTimer passTime;
    passTime.start();
    VOLMAR_CHECK(ClickTreeLine(m_form2, ""));
    const qint64 passMilliseconds = passTime.elapsed();
    passing = false;
    const QStringList shown = PanelTexts();
    QCOMPARE(Child<QLabel>(m_form2, "Ausgabe_Filesges")->text(), QStringLiteral("1.010"));
    QCOMPARE(Child<QLabel>(m_form2, "Ausgabe_Bytesges")->text(), QStringLiteral("0"));

    for (const auto& log : logs) {
        const QString name = log->Name();
        const bool counts = name == QLatin1String("Ausgabe_FilesAkt") || name == QLatin1String("Ausgabe_Filesges");
        if (log->Paints() == 0 && frame > 0 && passMilliseconds < frame) {
            // A pass shorter than a frame (an optimised build) can end
            // before the panel's first paint: what it shows then is the end.
            QCOMPARE(Child<QLabel>(m_form2, qPrintable(name))->palette().color(QPalette::WindowText), QColor(Qt::black));
            continue;
        }
        QVERIFY2(log->Paints() >= 2, qPrintable(QStringLiteral("%1: %2 paints").arg(name).arg(log->Paints())));
        // The end of the pass is on the screen: black, with the last text.
        QCOMPARE(log->Recorded.back().Text, Child<QLabel>(m_form2, qPrintable(name))->text());
        QCOMPARE(log->Recorded.back().Colour, QColor(Qt::black));
        if (!counts)
            QVERIFY2(log->Paints() <= 3, qPrintable(QStringLiteral("%1: %2 paints").arg(name).arg(log->Paints())));
        else if (frame == 0) // ten intermediate updates, and the start and the end of the pass
            QVERIFY2(log->Paints() >= 12, qPrintable(QStringLiteral("%1: %2 paints").arg(name).arg(log->Paints())));
        else if (entryMicros > 0) // 1,010 entries of 300 us: some 18 frames
            QVERIFY2(log->Paints() >= 4, qPrintable(QStringLiteral("%1: %2 paints").arg(name).arg(log->Paints())));
        if (frame == 0)
            continue;
        // Between two paints while computing lies a frame at least (the
        // window measures from after its paint, so a little less here).
        for (int p = 1; p + 1 < log->Paints(); ++p) {
            const double gap = (log->Recorded[p].Nanoseconds - log->Recorded[p - 1].Nanoseconds) / 1e6;
            QVERIFY2(gap >= frame - 0.5, qPrintable(QStringLiteral("%1: paint %2 after %3 ms").arg(name).arg(p).arg(gap)));
        }
    }

    // The same line again, every update painted: the same end.
    VOLMAR_CHECK(ClickTreeLine(m_form2, "sub"));
    m_form2->SetFigureFrameInterval(0);
    VOLMAR_CHECK(ClickTreeLine(m_form2, ""));
    QCOMPARE(PanelTexts(), shown);
    m_form2->SetFigureFrameInterval(16);
}

QStringList TestTreePaint::PanelTexts()
{
    QStringList texts;
    for (const char* name : FigurePanelNames) {
        auto* panel = Child<QLabel>(m_form2, name);
        texts << panel->text() + QLatin1Char(' ') + panel->palette().color(QPalette::WindowText).name();
    }
    return texts;
}

void TestTreePaint::treeLinesJoinInOneWidth_data()
{
    QTest::addColumn<int>("treeDepth");
    QTest::newRow("standard 3") << 3;
    QTest::newRow("1 without segments") << 1;
    QTest::newRow("start value 5") << 5;
}

void TestTreePaint::treeLinesJoinInOneWidth()
{
    // Every vertical stroke of the line characters runs from the top of its
    // row to the middle (│ ├ └) or from the middle to the bottom (│ ├ ┬),
    // meets the stroke of the next row, and all have one width.
    QFETCH(int, treeDepth);
    TreeDepth() = treeDepth;
    Select(m_dir.path());
    VOLMAR_CHECK(Open());
    const QFont font = List()->font();
    QVERIFY(!font.bold());
    QCOMPARE(QFontInfo(font).weight(), int(QFont::Normal));
    QVERIFY(QFontInfo(font).fixedPitch());
    const QImage image = List()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QAbstractItemModel* model = List()->model();
    QSet<int> widths;
    QList<QPair<int, int>> below; // the bottom strokes of the row above
    int strokes = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QRect rect = List()->visualRect(model->index(row, 0));
        const QString line = model->index(row, 0).data().toString();
        const QString prefix = ToQString(TreeLinePrefix(*m_form2->Table(), row, treeDepth));
        QVERIFY(line.startsWith(prefix));
        const int ups = static_cast<int>(prefix.count(QChar(0x2502)) + prefix.count(QChar(0x251C)) + prefix.count(QChar(0x2514)));
        const int downs = static_cast<int>(prefix.count(QChar(0x2502)) + prefix.count(QChar(0x251C)) + prefix.count(QChar(0x252C)));
        const QList<QPair<int, int>> top = DarkRuns(image, rect.top()).mid(0, ups);
        const QList<QPair<int, int>> bottom = DarkRuns(image, rect.bottom()).mid(0, downs);
        QCOMPARE(top.size(), ups);
        QCOMPARE(bottom.size(), downs);
        // What ends at the bottom of a row goes on at the top of the next;
        // the first level's strokes hang from the root line, which has none.
        if (row > 1)
            QCOMPARE(top, below);
        if (qEnvironmentVariableIsSet("VOLMAR_SAVE_GRAB"))
            image.save(qEnvironmentVariable("VOLMAR_SAVE_GRAB"));
        for (const auto& [x, width] : top) {
            widths.insert(width);
            for (int y = rect.top(); y < rect.center().y(); ++y)
                QVERIFY2(Dark(image.pixel(x + width / 2, y)), qPrintable(QStringLiteral("gap in row %1 at %2,%3").arg(row).arg(x).arg(y)));
        }
        for (const auto& [x, width] : bottom) {
            widths.insert(width);
            for (int y = rect.center().y() + 1; y <= rect.bottom(); ++y)
                QVERIFY2(Dark(image.pixel(x + width / 2, y)), qPrintable(QStringLiteral("gap in row %1 at %2,%3").arg(row).arg(x).arg(y)));
        }
        strokes += ups + downs;
        below = bottom;
    }
    QVERIFY(below.isEmpty());
    QVERIFY(strokes >= 8);
    QCOMPARE(widths.size(), 1);
}

void TestTreePaint::progressPanelsHaveBothBevels_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"Panel1", "Panel2", "Panel3", "Panel4"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestTreePaint::progressPanelsHaveBothBevels()
{
    // A lowered outer bevel (dark above and left, light below and right)
    // around a raised inner one (light above and left, dark below and right).
    QFETCH(QString, name);
    auto* panel = m_form3->findChild<QLabel*>(name);
    QVERIFY(panel);
    const QImage image = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    const int x = w / 2;
    const int y = h / 2;
    auto gray = [&](int px, int py) { return qGray(image.pixel(px, py)); };
    QVERIFY2(gray(0, y) < gray(1, y), "outer left is not darker than inner left");
    QVERIFY2(gray(x, 0) < gray(x, 1), "outer top is not darker than inner top");
    QVERIFY2(gray(w - 1, y) > gray(w - 2, y), "outer right is not lighter than inner right");
    QVERIFY2(gray(x, h - 1) > gray(x, h - 2), "outer bottom is not lighter than inner bottom");
    QCOMPARE(panel->frameWidth(), 2);
}

VOLMAR_TEST_MAIN(TestTreePaint)
#include "test_tree_paint.moc"
