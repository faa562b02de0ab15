// The directory scanner: figures, table, cadences of its progress updates,
// the table limit and cancelling, on an in-memory tree with an exact entry
// order, and on real trees on disk.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <string_view>

#include <QTemporaryDir>
#include <QTest>

#include "tests/test_main.h"
#include "tests/tree_test_support.h"
#include "tree/directory_table.h"
#include "tree/figure_labels.h"
#include "tree/scanner.h"
#include "tree/selection_pass.h"
#include "tree/tree_lines.h"

using namespace volmar;
using namespace volmar::testing;

namespace {

// Writes `content` into a new file `name` of the directory open as `fd`.
bool WriteFileAt(int fd, const char* name, std::string_view content)
{
    const int file = ::openat(fd, name, O_WRONLY | O_CREAT, 0644);
    if (file < 0)
        return false;
    const bool written = ::write(file, content.data(), content.size()) == ssize_t(content.size());
    ::close(file);
    return written;
}

// Makes `levels` nested directories below `base`, level n named nameOf(n),
// through descriptors, so their paths may be longer than a single system call
// accepts; onLevel(fd, n) runs inside each new level. False on any failure.
bool MakeChain(const QString& base, int levels, const std::function<std::string(int)>& nameOf,
               const std::function<bool(int, int)>& onLevel)
{
    int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY);
    bool ok = fd >= 0;
    for (int n = 0; ok && n < levels; ++n) {
        const std::string name = nameOf(n);
        ok = ::mkdirat(fd, name.c_str(), 0755) == 0;
        const int next = ok ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY) : -1;
        ::close(fd);
        fd = next;
        ok = fd >= 0 && onLevel(fd, n);
    }
    if (fd >= 0)
        ::close(fd);
    return ok;
}

ScanRequest Request(std::int64_t cluster = 4096, bool label = false, double used = 1e12)
{
    ScanRequest request;
    request.RootName = "C:";
    request.RootReadPath = "/fake";
    request.ClusterSize = cluster;
    request.HasVolumeLabel = label;
    request.UsedBytes = used;
    return request;
}

// root: a (0), b (1), c (4097), d1 { e (100), d2 { f (8192) } }, .hidden { .g (10) }
void FillFigureTree(FakeNode& root)
{
    root.File("a", 0).File("b", 1).File("c", 4097);
    FakeNode& d1 = root.Dir("d1");
    d1.File("e", 100);
    d1.Dir("d2").File("f", 8192);
    root.Dir(".hidden").File(".g", 10);
}

std::vector<std::string> Names(const DirectoryTable& table)
{
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i <= table.Count(); ++i)
        names.emplace_back(table.Name(i));
    return names;
}

QString Path(const QTemporaryDir& dir, const char* relative)
{
    return dir.path() + QLatin1Char('/') + QLatin1String(relative);
}

}  // namespace

class TestScanner : public QObject {
    Q_OBJECT
private slots:
    void init() { ScanAborted() = false; }
    void figures_data();
    void figures();
    void figureAtItsLimitIsShown();
    void tableInPreOrder();
    void emptyAndUnreadable_data();
    void emptyAndUnreadable();
    void directoryCadence();
    void fileCadenceAndPercent();
    void smallDriveShowsOnlyItsPath();
    void tableLimit_data();
    void tableLimit();
    void cancel_data();
    void cancel();
    void realTree();
    void pathsOfAnyLength();
    void deeperThanTheDescriptorLimit();
    void otherFileSystemsAreLeftOut();
};

void TestScanner::figures_data()
{
    QTest::addColumn<qint64>("cluster");
    QTest::addColumn<bool>("label");
    QTest::addColumn<qint64>("tatsAkt");
    QTest::addColumn<qint64>("tatsGes");
    // TatsBytesAkt: rounded root files + one cluster per root subdirectory;
    // TatsBytesGes: all rounded files + one cluster per directory + label.
    QTest::newRow("4096 with label") << qint64(4096) << true << qint64(20480) << qint64(45056);
    QTest::newRow("512 no label") << qint64(512) << false << qint64(6144) << qint64(15872);
    QTest::newRow("cluster 0: no rounding, no shares") << qint64(0) << true << qint64(4098) << qint64(12400);
}

void TestScanner::figures()
{
    QFETCH(qint64, cluster);
    QFETCH(bool, label);
    QFETCH(qint64, tatsAkt);
    QFETCH(qint64, tatsGes);
    FakeLister lister;
    FillFigureTree(lister.Root);
    DirectoryTable table;
    TreeFigures f;
    ScanLog log;
    const ScanOutcome outcome = ScanDrive(Request(cluster, label), table, f, lister, log, log);
    QVERIFY(outcome.RootReadable);
    QVERIFY(!outcome.Stopped);
    QVERIFY(!outcome.TableFull);
    QCOMPARE(f.FilesAkt, 3);
    QCOMPARE(f.BytesAkt, ByteSum(4098));
    QCOMPARE(f.TatsBytesAkt, ByteSum(tatsAkt));
    QCOMPARE(f.AnhAeste, 3);
    QCOMPARE(f.FilesGes, 6);
    QCOMPARE(f.BytesGes, ByteSum(12400));
    QCOMPARE(f.TatsBytesGes, ByteSum(tatsGes));
    for (int figure = 0; figure < FigureCount; ++figure) // the next display writes every figure
        QVERIFY(FigureChanged(f, static_cast<Figure>(figure)));
    QCOMPARE(log.Events.front(), std::string("title Bearbeite Laufwerk C:"));
    QCOMPARE(log.Events.at(1), std::string("show"));
}

void TestScanner::figureAtItsLimitIsShown()
{
    // No value marks a figure as never shown: the largest sum is written
    // the first time, and then only when it changes.
    TreeFigures f;
    ResetFigures(f);
    f.BytesGes = ByteSum::Max();
    f.FilesGes = MaxFigureCount;
    QVERIFY(FigureChanged(f, Figure::BytesGes));
    QVERIFY(FigureChanged(f, Figure::FilesGes));
    MarkFigureShown(f, Figure::BytesGes);
    MarkFigureShown(f, Figure::FilesGes);
    QVERIFY(!FigureChanged(f, Figure::BytesGes));
    QVERIFY(!FigureChanged(f, Figure::FilesGes));
    QVERIFY(FigureChanged(f, Figure::BytesAkt));
    QCOMPARE(FormatFigure(f, Figure::BytesGes), std::string("340.282.366.920.938.463.463.374.607.431.768.211.455"));
    QCOMPARE(FormatFigure(f, Figure::FilesGes), std::string("9.223.372.036.854.775.807"));
    f.BytesGes += 1;
    QVERIFY(!FigureChanged(f, Figure::BytesGes));
    ResetFigures(f);
    QVERIFY(FigureChanged(f, Figure::BytesGes));
}

void TestScanner::tableInPreOrder()
{
    FakeLister lister;
    FakeNode& a = lister.Root.Dir("a-directory-name-longer-than-twelve");
    a.Dir("a1").Dir("a11");
    a.Dir("a2");
    lister.Root.Dir("b");
    DirectoryTable table;
    TreeFigures f;
    ScanLog log;
    (void)ScanDrive(Request(), table, f, lister, log, log);
    QCOMPARE(Names(table), (std::vector<std::string>{"C:", "a-directory-name-longer-than-twelve", "a1", "a11",
                                                     "a2", "b"}));
    const std::vector<std::uint32_t> parents{NoParent, 0, 1, 2, 1, 0};
    const std::vector<std::uint32_t> depths{1, 2, 3, 4, 3, 2};
    for (std::uint32_t i = 0; i <= table.Count(); ++i) {
        QCOMPARE(table.Parent(i), parents[i]);
        QCOMPARE(table.Depth(i), depths[i]);
    }
    QCOMPARE(f.AnhAeste, std::int64_t(table.Count()));
    // The path shown for each directory is its display path.
    QVERIFY(log.Count("path C:\\a-directory-name-longer-than-twelve\\a1\\a11") > 0);
}

void TestScanner::emptyAndUnreadable_data()
{
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<bool>("label");
    QTest::newRow("empty, label") << false << true;
    QTest::newRow("empty, no label") << false << false;
    QTest::newRow("unreadable root, label") << true << true;
}

void TestScanner::emptyAndUnreadable()
{
    QFETCH(bool, unreadable);
    QFETCH(bool, label);
    FakeLister lister;
    lister.Root.Unreadable = unreadable;
    DirectoryTable table;
    TreeFigures f;
    ScanLog log;
    const ScanOutcome outcome = ScanDrive(Request(4096, label), table, f, lister, log, log);
    QCOMPARE(outcome.RootReadable, !unreadable);
    QCOMPARE(table.Count(), 0u);
    QCOMPARE(Names(table), std::vector<std::string>{"C:"});
    QCOMPARE(f.FilesGes + f.AnhAeste + f.FilesAkt, 0);
    QCOMPARE(f.BytesGes + f.BytesAkt + f.TatsBytesAkt, ByteSum());
    QCOMPARE(f.TatsBytesGes, ByteSum(label ? 4096 : 0));

    // An unreadable subdirectory is recorded and counts as empty.
    FakeLister partly;
    partly.Root.Dir("locked").Unreadable = true;
    partly.Root.Children.back().File("hidden-away", 5);
    partly.Root.File("open", 7);
    (void)ScanDrive(Request(), table, f, partly, log, log);
    QCOMPARE(Names(table), (std::vector<std::string>{"C:", "locked"}));
    QCOMPARE(f.FilesGes, 1);
    QCOMPARE(f.BytesGes, ByteSum(7));
}

void TestScanner::directoryCadence()
{
    // With 10 directories recorded every entry read updates the dialog, until
    // the 11th directory is found.
    FakeLister lister;
    for (int n = 1; n <= 10; ++n)
        lister.Root.Dir("d" + std::to_string(n));
    for (int n = 1; n <= 30; ++n)
        lister.Root.File("f" + std::to_string(n), 1);
    lister.Root.Dir("d11");
    for (int n = 1; n <= 5; ++n)
        lister.Root.File("g" + std::to_string(n), 1);
    DirectoryTable table;
    TreeFigures f;
    ScanLog log;
    (void)ScanDrive(Request(4096, false, 1000.0), table, f, lister, log, log);
    QCOMPARE(log.Yields, 31); // f1 to f30, and d11 itself
    // The order at the directory cadence: yield, per-cent headline when it
    // changed, directory count, file count.
    auto first = std::find(log.Events.begin(), log.Events.end(), "yield");
    QVERIFY(first != log.Events.end());
    QCOMPARE(std::vector<std::string>(first, first + 8),
             (std::vector<std::string>{"yield", "head ...scanne Verzeichnisse - Erledigt zu 0%", "dirs 10", "files 0",
                                       "yield", "dirs 10", "files 1", "yield"}));
    QCOMPARE(log.Count("dirs 11"), 0);
}

void TestScanner::fileCadenceAndPercent()
{
    FakeLister lister;
    for (int n = 1; n <= 250; ++n)
        lister.Root.File("f" + std::to_string(n), 10);
    DirectoryTable table;
    TreeFigures f;
    ScanLog log;
    // 1,000 bytes used: after 100 files the quotient is 100, after 201 far
    // above, which still shows 100 and so is not written again.
    (void)ScanDrive(Request(4096, false, 1000.0), table, f, lister, log, log);
    QCOMPARE(log.Yields, 2);
    auto first = std::find(log.Events.begin(), log.Events.end(), "yield");
    QCOMPARE(std::vector<std::string>(first, log.Events.end()),
             (std::vector<std::string>{"yield", "files 100", "head ...scanne Verzeichnisse - Erledigt zu 100%",
                                       "yield", "files 201"}));

    int last = -1;
    QCOMPARE(ScanPercentHeadline(5.0, 1e9, last), std::string("...scanne Verzeichnisse - Erledigt zu 0%"));
    QCOMPARE(ScanPercentHeadline(6.0, 1e9, last), std::string());
    QCOMPARE(ScanPercentHeadline(1e18, 1.0, last), std::string("...scanne Verzeichnisse - Erledigt zu 100%"));
    QCOMPARE(ScanPercentHeadline(999.0, 1000.0, last), std::string("...scanne Verzeichnisse - Erledigt zu 99%"));
}

void TestScanner::smallDriveShowsOnlyItsPath()
{
    FakeLister lister;
    for (int n = 1; n <= 99; ++n)
        lister.Root.File("f" + std::to_string(n), 10);
    DirectoryTable table;
    TreeFigures f;
    ScanLog log;
    (void)ScanDrive(Request(), table, f, lister, log, log);
    QCOMPARE(log.Events, (std::vector<std::string>{"title Bearbeite Laufwerk C:", "show", "path C:"}));
    QCOMPARE(f.FilesGes, 99);
}

void TestScanner::tableLimit_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("full");
    QTest::addColumn<qint64>("tatsAkt");
    // TatsBytesAkt: z once it is read, and every directory met in the root,
    // even those the table had no room for.
    // root: dA { dA1 { }, x, dA2 { z2 }, y }, z, dB { w }
    QTest::newRow("exactly full") << 4 << QStringList{"C:", "dA", "dA1", "dA2", "dB"} << 5 << false << qint64(12288);
    QTest::newRow("cut inside dA") << 2 << QStringList{"C:", "dA", "dA1"} << 2 << true << qint64(12288);
    QTest::newRow("cut at dB") << 3 << QStringList{"C:", "dA", "dA1", "dA2"} << 4 << true << qint64(12288);
    QTest::newRow("no room at all") << 0 << QStringList{"C:"} << 0 << true << qint64(4096);
}

void TestScanner::tableLimit()
{
    QFETCH(int, capacity);
    QFETCH(QStringList, names);
    QFETCH(int, files);
    QFETCH(bool, full);
    QFETCH(qint64, tatsAkt);
    // Once the table is full the next directory entry ends the directory
    // being read, files included; the enclosing level goes on.
    FakeLister lister;
    FakeNode& dA = lister.Root.Dir("dA");
    dA.Dir("dA1");
    dA.File("x", 1);
    dA.Dir("dA2").File("z2", 1);
    dA.File("y", 1);
    lister.Root.File("z", 1);
    lister.Root.Dir("dB").File("w", 1);
    DirectoryTable table(static_cast<std::uint32_t>(capacity));
    TreeFigures f;
    ScanLog log;
    const ScanOutcome outcome = ScanDrive(Request(4096), table, f, lister, log, log);
    QStringList actual;
    for (const auto& n : Names(table))
        actual << QString::fromStdString(n);
    QCOMPARE(actual, names);
    QCOMPARE(f.FilesGes, files);
    QCOMPARE(outcome.TableFull, full);
    QCOMPARE(table.IsFull(), full);
    QCOMPARE(f.AnhAeste, std::int64_t(table.Count()));
    QCOMPARE(f.TatsBytesAkt, ByteSum(tatsAkt));
}

void TestScanner::cancel_data()
{
    QTest::addColumn<bool>("directoryInHand");
    QTest::newRow("file in hand, five levels down") << false;
    QTest::newRow("directory in hand") << true;
}

void TestScanner::cancel()
{
    QFETCH(bool, directoryInHand);
    // root: l1/l2/l3/l4/l5 ... then more that must never be read.
    FakeLister lister;
    FakeNode* level = &lister.Root;
    for (int n = 1; n <= 5; ++n)
        level = &level->Dir("l" + std::to_string(n));
    if (directoryInHand) {
        // 10 directories recorded (l1..l5 and e1..e5): the next entry read
        // yields first; it is the directory "inner", whose files must not count.
        for (int n = 1; n <= 5; ++n)
            level->Dir("e" + std::to_string(n));
        level->Dir("inner").File("never", 1);
    } else {
        for (int n = 1; n <= 150; ++n)
            level->File("f" + std::to_string(n), 1);
    }
    level->Dir("after");
    lister.Root.Dir("sibling").File("s", 1);
    lister.Root.File("late", 1);

    DirectoryTable table;
    TreeFigures f;
    ScanLog log;
    log.OnYield = [](int) { ScanAborted() = true; };
    const ScanOutcome outcome = ScanDrive(Request(), table, f, lister, log, log);
    QVERIFY(outcome.Stopped);
    QCOMPARE(log.Yields, 1);
    if (directoryInHand) {
        QCOMPARE(table.Count(), 11u);
        QCOMPARE(table.Name(11), std::string_view("inner"));
        QCOMPARE(f.FilesGes, 0);
    } else {
        QCOMPARE(table.Count(), 5u);
        QCOMPARE(f.FilesGes, 100);
    }
    QVERIFY(!FindEntry(table, "sibling"));
    QCOMPARE(f.FilesAkt, 0);
}

void TestScanner::realTree()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    VOLMAR_CHECK(MakeDir(Path(dir, "sub/deeper")));
    VOLMAR_CHECK(MakeDir(Path(dir, ".cache/x")));
    VOLMAR_CHECK(MakeFile(Path(dir, "empty"), 0));
    VOLMAR_CHECK(MakeFile(Path(dir, "one"), 1));
    VOLMAR_CHECK(MakeFile(Path(dir, ".hidden"), 4097));
    VOLMAR_CHECK(MakeFile(Path(dir, "sub/huge.img"), 5'000'000'000LL)); // sparse
    VOLMAR_CHECK(MakeFile(Path(dir, ".cache/x/blob"), 300));
    VOLMAR_CHECK(MakeFile(Path(dir, "sub/deeper/Name longer than twelve characters.txt"), 12));
    const QByteArray latin1 = QFile::encodeName(Path(dir, "sub")) + "/M\xFCll";
    QCOMPARE(::mkdir(latin1.constData(), 0755), 0);
    // A link is a file of its own size; a link to a directory is not entered.
    QVERIFY(QFile::link(Path(dir, "sub/huge.img"), Path(dir, "link-to-file")));
    QVERIFY(QFile::link(Path(dir, "sub"), Path(dir, "sub/link-to-dir")));
    QCOMPARE(::mkfifo(QFile::encodeName(Path(dir, "fifo")).constData(), 0644), 0);

    auto lister = MakeSystemLister();
    ScanRequest request = Request(4096, false);
    request.RootReadPath = dir.path().toStdString();
    DirectoryTable table;
    TreeFigures f;
    ScanLog log;
    (void)ScanDrive(request, table, f, *lister, log, log);

    const auto linkSize = static_cast<std::int64_t>(Path(dir, "sub/huge.img").toUtf8().size());
    const auto dirLinkSize = static_cast<std::int64_t>(Path(dir, "sub").toUtf8().size());
    QCOMPARE(table.Count(), 5u); // sub, deeper, Müll, .cache, x
    QVERIFY(FindEntry(table, "sub/M\xFCll"));
    QVERIFY(FindEntry(table, ".cache/x"));
    QVERIFY(!FindEntry(table, "sub/link-to-dir"));
    QCOMPARE(f.FilesAkt, 5); // empty, one, .hidden, link-to-file, fifo
    QCOMPARE(f.BytesAkt, ByteSum(0 + 1 + 4097 + linkSize));
    QCOMPARE(f.FilesGes, 9);
    QCOMPARE(f.BytesGes, ByteSum(5'000'000'000 + 1 + 4097 + 300 + 12 + linkSize + dirLinkSize));
    QCOMPARE(f.TatsBytesAkt, ByteSum(4096 + 8192 + 4096 + 2 * 4096));
    QCOMPARE(f.TatsBytesGes, ByteSum(4096 + 8192 + 4096 + 5'000'003'584 + 4096 + 4096 + 4096 + 5 * 4096));
    RemoveTree(dir);
}

void TestScanner::pathsOfAnyLength()
{
    // 100 levels of 60-character names: the path is twice what a single
    // system call accepts.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string name(60, 'p');
    QVERIFY(MakeChain(dir.path(), 100, [&](int) { return name; },
                      [](int fd, int n) { return n < 99 || WriteFileAt(fd, "bottom", "12345"); }));

    auto lister = MakeSystemLister();
    ScanRequest request = Request();
    request.RootReadPath = dir.path().toStdString();
    DirectoryTable table;
    TreeFigures f;
    ScanLog log;
    (void)ScanDrive(request, table, f, *lister, log, log);
    QCOMPARE(table.Count(), 100u);
    QCOMPARE(table.Depth(100), 101u);
    QCOMPARE(f.FilesGes, 1);
    QCOMPARE(f.BytesGes, ByteSum(5));
    QVERIFY(ReadPath(table, 100).size() > 6000);

    RemoveTree(dir);
}

void TestScanner::deeperThanTheDescriptorLimit()
{
    // Two chains of 150 levels, one file in every directory, read while the
    // process may hold only 48 descriptors: every level is still recorded
    // and counted, and so are the entries a directory lists after its deep
    // subdirectory.
    constexpr int Levels = 150;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* top : {"x", "y"})
        QVERIFY(MakeChain(dir.path(), Levels, [&](int n) { return std::string(n == 0 ? top : "d"); },
                          [](int fd, int) { return WriteFileAt(fd, "f", "ab"); }));

    auto lister = MakeSystemLister();
    struct rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    low.rlim_cur = 48;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);

    ScanRequest request = Request(4096, false);
    request.RootReadPath = dir.path().toStdString();
    DirectoryTable table;
    TreeFigures f;
    ScanLog log;
    (void)ScanDrive(request, table, f, *lister, log, log);
    const TreeFigures scanned = f;

    // The selection pass opens its chain of directories the same way.
    FixedLineHost host(0);
    TreeFigures passed;
    SelectionPass(table, passed, {4096, false}, *lister, host);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    QCOMPARE(table.Count(), std::uint32_t(2 * Levels));
    QCOMPARE(scanned.FilesGes, 2 * Levels);
    QCOMPARE(scanned.BytesGes, ByteSum(4 * Levels));
    QVERIFY(FindEntry(table, "x/d/d/d"));
    QCOMPARE(passed.FilesGes, scanned.FilesGes);
    QCOMPARE(passed.AnhAeste, scanned.AnhAeste);
    QCOMPARE(passed.TatsBytesGes, scanned.TatsBytesGes);
    RemoveTree(dir);
}

void TestScanner::otherFileSystemsAreLeftOut()
{
    struct stat dev {}, pts {};
    if (::stat("/dev", &dev) != 0 || ::stat("/dev/pts", &pts) != 0 || dev.st_dev == pts.st_dev)
        QSKIP("no file system mounted inside /dev on this machine");
    auto lister = MakeSystemLister();
    ScanRequest request = Request();
    request.RootReadPath = "/dev";
    DirectoryTable table;
    TreeFigures f;
    ScanLog log;
    (void)ScanDrive(request, table, f, *lister, log, log);
    QVERIFY(!FindEntry(table, "pts"));
    for (std::uint32_t i = 1; i <= table.Count(); ++i)
        QVERIFY(ReadPath(table, i).rfind("/dev/pts", 0) != 0);
}

VOLMAR_TEST_MAIN(TestScanner)
#include "test_scanner.moc"
