// The selection pass on a real tree: figures of a branch, files changed since
// the scan, a newer selection made inside a yield, and the tree closing
// (its table freed) inside a yield. And with the program's own yield: what
// is posted, pressed or due while the pass reads is delivered before the
// next entry is counted. What the pass could not read: the rules of the
// scan, and a FUSE drive whose listing fails halfway.
#include <cerrno>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "platform/yield.h"
#include "tests/fuse_mount.h"
#include "tests/test_main.h"
#include "tests/tree_test_support.h"
#include "tree/directory_table.h"
#include "tree/scanner.h"
#include "tree/selection_pass.h"
#include "tree/tree_lines.h"

using namespace volmar;
using namespace volmar::testing;

namespace {

constexpr std::int64_t Cluster = 4096;

// Scans the tree of `lister` into `table` and `figures`, as the window does
// before any click; `readPath` is where the root is read (none for a fake
// tree).
ScanOutcome ScanInto(DirectoryLister& lister, DirectoryTable& table, TreeFigures& figures,
                     const std::string& readPath = {})
{
    ScanRequest request;
    request.RootName = "C:";
    request.RootReadPath = readPath;
    request.ClusterSize = Cluster;
    SilentProgress progress;
    PlainScanHost plain;
    return ScanDrive(request, table, figures, lister, progress, plain);
}

class FakeWindow final : public SelectionHost {
public:
    std::int64_t Selected = -1;
    bool Closing = false;
    int Yields = 0;
    int Computing = 0;
    int Done = 0;
    std::function<void(int)> OnYield;
    std::vector<FigureValues> DoneFigures;
    TreeFigures* Figures = nullptr;

    std::int64_t SelectedLine() override { return Selected; }
    bool TreeClosing() override { return Closing; }
    void ShowFigures(FigureMode mode) override
    {
        if (mode == FigureMode::Computing) {
            ++Computing;
        } else {
            ++Done;
            DoneFigures.push_back(*Figures);
        }
    }
    void Yield() override
    {
        ++Yields;
        if (OnYield)
            OnYield(Yields);
    }
    // Waits for the read-ahead are counted apart from the pass's yields.
    void WaitForDisk() override { ++Waits; }
    int Waits = 0;
};

// A window whose yield is the program's own. At every intermediate update
// of the figures (after the 100th, 201st, ... file) it runs `OnUpdate`.
class YieldingWindow final : public SelectionHost {
public:
    TreeFigures* Figures = nullptr;
    std::function<void()> OnUpdate;

    std::int64_t SelectedLine() override { return 0; }
    bool TreeClosing() override { return false; }
    void ShowFigures(FigureMode mode) override
    {
        if (mode == FigureMode::Computing && Figures->FilesGes > 0 && OnUpdate)
            OnUpdate();
    }
    void Yield() override { volmar::Yield(); }
};

// Notes the file count of the pass when an event reaches it.
class Receiver final : public QWidget {
public:
    const TreeFigures* Figures = nullptr;
    std::vector<std::pair<QEvent::Type, std::int64_t>> Received;

protected:
    bool event(QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::User || type == QEvent::KeyPress || type == QEvent::MouseButtonPress)
            Received.emplace_back(type, Figures->FilesGes);
        return QWidget::event(event);
    }
};

}  // namespace

class TestSelectionPass : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void rootGivesTheScanFigures();
    void branch_data();
    void branch();
    void filesAreReadAgain();
    void newerSelectionInsideAYield();
    void closingInsideAYield_data();
    void closingInsideAYield();
    void interruptedPassesDoNotPileUp_data();
    void interruptedPassesDoNotPileUp();
    void eventsArriveBeforeTheNextEntry_data();
    void eventsArriveBeforeTheNextEntry();
    void unreadDirectoriesAreNamed_data();
    void unreadDirectoriesAreNamed();
    void listingFailingHalfway_data();
    void listingFailingHalfway();

private:
    std::uint32_t Line(const char* path) { return *FindEntry(*m_table, path); }
    void Scan();

    QTemporaryDir m_dir;
    std::unique_ptr<DirectoryLister> m_lister = MakeSystemLister();
    std::unique_ptr<DirectoryTable> m_table;
    TreeFigures m_scan;
};

void TestSelectionPass::initTestCase()
{
    VOLMAR_CHECK(KeepMountsPrivate()); // before the scan starts any thread
    QVERIFY(m_dir.isValid());
    const QString root = m_dir.path();
    VOLMAR_CHECK(MakeDir(root + "/A/B"));
    VOLMAR_CHECK(MakeDir(root + "/A/C"));
    VOLMAR_CHECK(MakeDir(root + "/D"));
    VOLMAR_CHECK(MakeFile(root + "/r1", 10));
    VOLMAR_CHECK(MakeFile(root + "/r2", 5000));
    VOLMAR_CHECK(MakeFile(root + "/A/a1", 1));
    VOLMAR_CHECK(MakeFile(root + "/A/a2", 2));
    for (int n = 0; n < 150; ++n)
        VOLMAR_CHECK(MakeFile(root + "/A/B/b" + QString::number(n), 1));
    VOLMAR_CHECK(MakeFile(root + "/D/d1", 7));
    Scan();
}

void TestSelectionPass::cleanupTestCase()
{
    RemoveTree(m_dir);
}

void TestSelectionPass::Scan()
{
    ScanRequest request;
    request.RootName = "C:";
    request.RootReadPath = m_dir.path().toStdString();
    request.ClusterSize = Cluster;
    request.HasVolumeLabel = true;
    m_table = std::make_unique<DirectoryTable>();
    SilentProgress progress;
    PlainScanHost host;
    (void)ScanDrive(request, *m_table, m_scan, *m_lister, progress, host);
}

void TestSelectionPass::rootGivesTheScanFigures()
{
    TreeFigures figures;
    FakeWindow window;
    window.Figures = &figures;
    window.Selected = 0;
    SelectionPass(*m_table, figures, {Cluster, true}, *m_lister, window);
    const FigureValues& a = figures;
    const FigureValues& b = m_scan;
    QCOMPARE(a.FilesAkt, b.FilesAkt);
    QCOMPARE(a.BytesAkt, b.BytesAkt);
    QCOMPARE(a.TatsBytesAkt, b.TatsBytesAkt);
    QCOMPARE(a.AnhAeste, b.AnhAeste);
    QCOMPARE(a.FilesGes, b.FilesGes);
    QCOMPARE(a.BytesGes, b.BytesGes);
    QCOMPARE(a.TatsBytesGes, b.TatsBytesGes);
    QCOMPARE(window.Done, 1);
}

void TestSelectionPass::branch_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("filesAkt");
    QTest::addColumn<qint64>("tatsAkt");
    QTest::addColumn<qint64>("anhAeste");
    QTest::addColumn<qint64>("filesGes");
    QTest::addColumn<qint64>("bytesGes");
    QTest::addColumn<qint64>("tatsGes");
    QTest::addColumn<int>("yields");
    // A: a1, a2 and the directories B and C directly inside; B's 150 files.
    QTest::newRow("A") << "A" << qint64(2) << qint64(4 * Cluster) << qint64(2) << qint64(152) << qint64(153)
                       << qint64((152 + 2 + 1) * Cluster) << 154;
    QTest::newRow("leaf A/B") << "A/B" << qint64(150) << qint64(150 * Cluster) << qint64(0) << qint64(150) << qint64(150)
                              << qint64(151 * Cluster) << 150;
    QTest::newRow("empty leaf A/C") << "A/C" << qint64(0) << qint64(0) << qint64(0) << qint64(0) << qint64(0)
                                    << qint64(Cluster) << 0;
}

void TestSelectionPass::branch()
{
    QFETCH(QString, path);
    QFETCH(qint64, filesAkt);
    QFETCH(qint64, tatsAkt);
    QFETCH(qint64, anhAeste);
    QFETCH(qint64, filesGes);
    QFETCH(qint64, bytesGes);
    QFETCH(qint64, tatsGes);
    QFETCH(int, yields);
    TreeFigures figures;
    FakeWindow window;
    window.Figures = &figures;
    window.Selected = Line(path.toUtf8().constData());
    SelectionPass(*m_table, figures, {Cluster, true}, *m_lister, window);
    QCOMPARE(figures.FilesAkt, filesAkt);
    QCOMPARE(figures.TatsBytesAkt, ByteSum(tatsAkt));
    QCOMPARE(figures.AnhAeste, anhAeste);
    QCOMPARE(figures.FilesGes, filesGes);
    QCOMPARE(figures.BytesGes, ByteSum(bytesGes));
    QCOMPARE(figures.TatsBytesGes, ByteSum(tatsGes));
    QCOMPARE(window.Yields, yields); // one yield for every entry read
    // The computing style at the start and at every 101st file.
    QCOMPARE(window.Computing, 1 + (filesGes >= 100 ? 1 : 0));
}

void TestSelectionPass::filesAreReadAgain()
{
    // A file made since the scan is counted; a directory made since is not
    // in the table, so neither it nor its files count.
    const QString c = m_dir.path() + "/A/C";
    VOLMAR_CHECK(MakeFile(c + "/later", 9));
    VOLMAR_CHECK(MakeDir(c + "/newdir"));
    VOLMAR_CHECK(MakeFile(c + "/newdir/inside", 1000));
    TreeFigures figures;
    FakeWindow window;
    window.Figures = &figures;
    window.Selected = Line("A/C");
    SelectionPass(*m_table, figures, {Cluster, true}, *m_lister, window);
    QCOMPARE(figures.FilesGes, 1);
    QCOMPARE(figures.BytesGes, ByteSum(9));
    QCOMPARE(figures.AnhAeste, 0);
    QFile::remove(c + "/later");
    QFile::remove(c + "/newdir/inside");
    QDir().rmdir(c + "/newdir");
}

void TestSelectionPass::newerSelectionInsideAYield()
{
    // The window runs a whole pass for the newer click inside the yield; the
    // interrupted pass then finishes and starts again for the new line, so
    // the figures shown last are those of D.
    TreeFigures figures;
    FakeWindow window;
    window.Figures = &figures;
    window.Selected = Line("A");
    int nested = 0;
    SelectionOutcome inner;
    window.OnYield = [&](int n) {
        if (n != 5)
            return;
        window.Selected = Line("D");
        ++nested;
        inner = SelectionPass(*m_table, figures, {Cluster, true}, *m_lister, window);
    };
    const SelectionOutcome outer = SelectionPass(*m_table, figures, {Cluster, true}, *m_lister, window);
    QCOMPARE(nested, 1);
    QVERIFY(inner.Done);
    QVERIFY(!outer.Done); // the figures left standing are the inner pass's
    QCOMPARE(figures.FilesGes, 1);
    QCOMPARE(figures.BytesGes, ByteSum(7));
    QCOMPARE(figures.AnhAeste, 0);
    QVERIFY(window.Done >= 2);
    QCOMPARE(window.DoneFigures.back().FilesGes, 1);
    QCOMPARE(window.DoneFigures.back().TatsBytesGes, ByteSum(2 * Cluster)); // d1 and the label
}

void TestSelectionPass::closingInsideAYield_data()
{
    QTest::addColumn<int>("closeAt");
    QTest::newRow("first entry") << 1;
    QTest::newRow("inside the branch") << 40;
    QTest::newRow("last entry") << 154;
}

void TestSelectionPass::closingInsideAYield()
{
    QFETCH(int, closeAt);
    // The window frees its table as it closes; the pass must not touch it
    // again (AddressSanitizer watches the test build).
    Scan();
    TreeFigures figures;
    FakeWindow window;
    window.Figures = &figures;
    window.Selected = Line("A");
    window.OnYield = [&](int n) {
        if (n == closeAt) {
            window.Closing = true;
            window.Selected = -1;
            m_table.reset();
        }
    };
    SelectionPass(*m_table, figures, {Cluster, true}, *m_lister, window);
    QVERIFY(!m_table);
    QCOMPARE(window.Yields, closeAt);
    QCOMPARE(window.Done, 0);
    Scan();
}

void TestSelectionPass::interruptedPassesDoNotPileUp_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("yields");
    // Each click comes at the 5th yield of the pass before it. A pass that
    // finds the figures of the line selected now already completed by a
    // newer pass ends at once: only the last click's pass reads its branch
    // whole. A: 154 entries; D: 1; A/B: 150.
    QTest::newRow("A, then D") << QStringList{"A", "D"} << 5 + 1;
    QTest::newRow("A, A/B, A again") << QStringList{"A", "A/B", "A"} << 5 + 5 + 154;
    QTest::newRow("held arrow key") << QStringList{"A", "A/B", "A", "A/B", "A", "A/B", "A", "A/B"}
                                    << 7 * 5 + 150;
}

void TestSelectionPass::interruptedPassesDoNotPileUp()
{
    QFETCH(QStringList, clicks);
    QFETCH(int, yields);
    TreeFigures figures;
    FakeWindow window;
    window.Figures = &figures;
    int next = 1;
    window.OnYield = [&](int n) {
        if (next >= clicks.size() || n != 5 * next)
            return;
        window.Selected = Line(clicks[next++].toUtf8().constData());
        SelectionPass(*m_table, figures, {Cluster, true}, *m_lister, window);
    };
    window.Selected = Line(clicks.front().toUtf8().constData());
    SelectionPass(*m_table, figures, {Cluster, true}, *m_lister, window);
    QCOMPARE(next, int(clicks.size()));
    QCOMPARE(window.Yields, yields);

    // The figures shown last are those a single pass of the last line gives.
    TreeFigures alone;
    FakeWindow single;
    single.Figures = &alone;
    single.Selected = window.Selected;
    SelectionPass(*m_table, alone, {Cluster, true}, *m_lister, single);
    const FigureValues& shown = window.DoneFigures.back();
    QCOMPARE(shown.FilesGes, alone.FilesGes);
    QCOMPARE(shown.BytesGes, alone.BytesGes);
    QCOMPARE(shown.TatsBytesGes, alone.TatsBytesGes);
    QCOMPARE(shown.TatsBytesAkt, alone.TatsBytesAkt);
    QCOMPARE(shown.AnhAeste, alone.AnhAeste);
    QCOMPARE(figures.FilesGes, alone.FilesGes);
}

void TestSelectionPass::eventsArriveBeforeTheNextEntry_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("an event posted by the pass") << "posted";
    QTest::newRow("a key press from another thread") << "key";
    QTest::newRow("a mouse click from another thread") << "click";
    QTest::newRow("a timer that falls due") << "timer";
}

void TestSelectionPass::eventsArriveBeforeTheNextEntry()
{
    // 1,010 files in one directory: ten intermediate updates. At each one
    // something arrives for the event loop (from the pass itself, from
    // another thread the way the window system's reader wakes the loop, or
    // a timer that falls due before the pass reads on); the yield before
    // the next file is counted must deliver it. Ten in a row, so that no
    // full round of the loop that happened to fall there can pass for it.
    QFETCH(QString, what);
    FakeLister lister;
    for (int n = 0; n < 1010; ++n)
        lister.Root.File("f" + std::to_string(n), 1);
    DirectoryTable table;
    TreeFigures scanned;
    (void)ScanInto(lister, table, scanned);

    TreeFigures figures;
    Receiver receiver;
    receiver.Figures = &figures;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &receiver, [&] {
        receiver.Received.emplace_back(QEvent::Timer, figures.FilesGes);
    });
    std::vector<std::int64_t> sent;
    YieldingWindow window;
    window.Figures = &figures;
    window.OnUpdate = [&] {
        sent.push_back(figures.FilesGes);
        if (what == QLatin1String("posted")) {
            QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        } else if (what == QLatin1String("timer")) {
            timer.start(1);
            QThread::usleep(1500); // due before the next entry
        } else {
            // Made here, where the toolkit keeps its input devices; posted
            // from the other thread, which wakes the event loop from outside.
            QEvent* event = what == QLatin1String("key")
                                ? static_cast<QEvent*>(new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, {}))
                                : new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5),
                                                  Qt::LeftButton, Qt::LeftButton, {});
            std::thread([&receiver, event] { QCoreApplication::postEvent(&receiver, event); }).join();
        }
    };
    SelectionPass(table, figures, {Cluster, false}, lister, window);
    QCOMPARE(figures.FilesGes, 1010);
    QCOMPARE(sent.size(), std::size_t(10));
    QCOMPARE(receiver.Received.size(), sent.size());
    for (std::size_t n = 0; n < sent.size(); ++n)
        QCOMPARE(receiver.Received[n].second, sent[n]);
    // The yields between found nothing pending, where the event loop can
    // be asked (glib's; QT_NO_GLIB=1 runs the loop at every yield).
    if (QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib"))
        QVERIFY(YieldStatistics().Skipped > 0);
}

void TestSelectionPass::unreadDirectoriesAreNamed_data()
{
    // The line selected; the directory that fails after the scan ("" the
    // root), how and why; the directory named for it ("-" none); the files
    // counted. The tree: r, A { a, B { b1, b2 }, C { c1 } }, D { d }.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("listing"); // its listing fails, after its entries; else its opening
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("named");
    QTest::addColumn<qint64>("files");
    QTest::newRow("a listing that fails halfway") << "A" << "A/B" << true << EIO << "A/B" << qint64(4);
    QTest::newRow("entries that cannot be looked at") << "A" << "A/B" << true << EACCES << "A/B" << qint64(4);
    QTest::newRow("a directory that cannot be opened") << "A" << "A/C" << false << EACCES << "A/C" << qint64(3);
    QTest::newRow("the selected directory itself") << "A/C" << "A/C" << false << EIO << "A/C" << qint64(0);
    // Nothing below it can be reached; it alone is named.
    QTest::newRow("a directory above the selected one") << "A/B" << "A" << false << EACCES << "A" << qint64(0);
    QTest::newRow("the root") << "A/B" << "" << false << ENOENT << "" << qint64(0);
    QTest::newRow("the root's listing") << "" << "" << true << EIO << "" << qint64(6);
    // No failures of the drive: gone since the scan, another drive's mount
    // point now, a wait the user gave up.
    QTest::newRow("removed since the scan") << "A" << "A/C" << false << ENOENT << "-" << qint64(3);
    QTest::newRow("replaced by a file") << "A" << "A/C" << false << ENOTDIR << "-" << qint64(3);
    QTest::newRow("another mount's mount point") << "A" << "A/C" << false << EXDEV << "-" << qint64(3);
    QTest::newRow("a wait given up") << "A" << "A/B" << true << ECANCELED << "-" << qint64(4);
}

void TestSelectionPass::unreadDirectoriesAreNamed()
{
    QFETCH(QString, line);
    QFETCH(QString, failing);
    QFETCH(bool, listing);
    QFETCH(int, error);
    QFETCH(QString, named);
    QFETCH(qint64, files);
    FakeLister lister;
    lister.Root.File("r", 1);
    FakeNode& a = lister.Root.Dir("A");
    a.File("a", 1);
    a.Dir("B").File("b1", 1).File("b2", 1);
    a.Dir("C").File("c1", 1);
    lister.Root.Dir("D").File("d", 1);
    DirectoryTable table;
    TreeFigures scanned;
    const ScanOutcome outcome = ScanInto(lister, table, scanned);
    QVERIFY(outcome.Unread.empty());
    QCOMPARE(scanned.FilesGes, 6);

    // Breaks the directory after the scan, as a drive may between a scan
    // and a click.
    FakeNode* node = &lister.Root;
    for (const QString& name : failing.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        for (FakeNode& child : node->Children)
            if (child.Name == name.toStdString())
                node = &child;
    (listing ? node->ListError : node->OpenError) = error;

    TreeFigures figures;
    FakeWindow window;
    window.Figures = &figures;
    window.Selected = *FindEntry(table, line.toStdString());
    const SelectionOutcome pass = SelectionPass(table, figures, {Cluster, false}, lister, window);
    // What could be read counts; the window is told nothing beyond it.
    QVERIFY(pass.Done);
    QCOMPARE(figures.FilesGes, files);
    QCOMPARE(window.Done, 1);
    if (named == QLatin1String("-")) {
        QVERIFY(pass.Unread.empty());
        return;
    }
    QCOMPARE(pass.Unread.size(), std::size_t(1));
    QCOMPARE(pass.Unread.front().Index, *FindEntry(table, named.toStdString()));
    QCOMPARE(pass.Unread.front().Error, error);
    QCOMPARE(pass.Unread.front().Opened, listing);
}

void TestSelectionPass::listingFailingHalfway_data()
{
    // /broken: its listing fails with an I/O error after 500 of its 1,000
    // files; /fine: 3 files.
    QTest::addColumn<unsigned>("workers");
    QTest::addColumn<QString>("line");
    QTest::addColumn<qint64>("files");
    QTest::addColumn<bool>("named");
    for (const unsigned workers : {1u, 4u}) {
        const char* lister = workers == 1 ? "scanner's thread" : "read-ahead";
        QTest::addRow("%s, the root", lister) << workers << "" << qint64(503) << true;
        QTest::addRow("%s, the failing directory", lister) << workers << "broken" << qint64(500) << true;
        QTest::addRow("%s, its sibling", lister) << workers << "fine" << qint64(3) << false;
    }
}

void TestSelectionPass::listingFailingHalfway()
{
    QFETCH(unsigned, workers);
    QFETCH(QString, line);
    QFETCH(qint64, files);
    QFETCH(bool, named);
    FuseFixture fixture({"failing"});
    VOLMAR_NEED(fixture);
    ListerOptions options;
    options.Workers = workers;
    auto lister = MakeSystemLister(options);
    DirectoryTable table;
    TreeFigures scanned;
    const ScanOutcome outcome = ScanInto(*lister, table, scanned, QFile::encodeName(fixture.Path()).toStdString());
    QCOMPARE(outcome.Unread.size(), std::size_t(1));
    const std::uint32_t broken = *FindEntry(table, "broken");

    TreeFigures figures;
    FakeWindow window;
    window.Figures = &figures;
    window.Selected = *FindEntry(table, line.toStdString());
    const SelectionOutcome pass = SelectionPass(table, figures, {Cluster, false}, *lister, window);
    QVERIFY(pass.Done);
    QCOMPARE(figures.FilesGes, files);
    QCOMPARE(figures.BytesGes, ByteSum(10 * files));
    if (!named) {
        QVERIFY(pass.Unread.empty());
        return;
    }
    QCOMPARE(pass.Unread.size(), std::size_t(1));
    QCOMPARE(pass.Unread.front().Index, broken);
    QCOMPARE(pass.Unread.front().Error, EIO);
    QVERIFY(pass.Unread.front().Opened);
}

VOLMAR_TEST_MAIN(TestSelectionPass)
#include "test_selection_pass.moc"
