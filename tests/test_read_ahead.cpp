// The read-ahead lister against the lister that reads in the scanner's
// thread, on real trees on disk: the same table, figures, progress texts and
// yields; trees deeper than the descriptor limit, unreadable directories,
// entries that vanish during the scan and a mount point inside the tree; and
// no thread or descriptor left once a scan ends, is cancelled or its window
// closes.
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "base/open_file_limit.h"
#include "listing/read_ahead/read_ahead_lister.h"
#include "tests/test_main.h"
#include "tests/tree_test_support.h"
#include "tree/directory_table.h"
#include "tree/scanner.h"
#include "tree/selection_pass.h"
#include "tree/tree_lines.h"

using namespace volmar;
using namespace volmar::testing;

namespace {

// What one scan leaves behind: the table as lines, the figures, and the
// scanner's calls on its dialog and host, in order.
struct ScanResult {
    std::vector<std::string> Table;
    FigureValues Figures;
    FigureValues PassFigures;
    std::vector<std::string> Events;
    ScanOutcome Outcome;
};

ScanRequest RequestFor(const QString& root)
{
    ScanRequest request;
    request.RootName = "C:";
    request.RootReadPath = QFile::encodeName(root).toStdString();
    request.ClusterSize = 4096;
    request.HasVolumeLabel = true;
    request.UsedBytes = 200000.0;
    return request;
}

ScanResult Scan(const QString& root, const ListerOptions& options, const std::function<void(int)>& onYield = {})
{
    auto lister = MakeSystemLister(options);
    DirectoryTable table;
    TreeFigures figures;
    ScanLog log;
    log.OnYield = onYield;
    ScanResult result;
    result.Outcome = ScanDrive(RequestFor(root), table, figures, *lister, log, log);
    for (std::uint32_t i = 0; i <= table.Count(); ++i)
        result.Table.push_back(std::to_string(table.Parent(i)) + " " + std::to_string(table.Depth(i)) + " "
                               + std::string(table.Name(i)));
    result.Figures = figures;
    result.Events = log.Events;
    TreeFigures passed;
    FixedLineHost host(0);
    SelectionPass(table, passed, {4096, true}, *lister, host);
    result.PassFigures = passed;
    return result;
}

// The directories a scan could not read, as "index errno opened" lines.
std::vector<std::string> Unread(const ScanOutcome& outcome)
{
    std::vector<std::string> lines;
    for (const UnreadDirectory& u : outcome.Unread)
        lines.push_back(std::to_string(u.Index) + " " + std::to_string(u.Error) + (u.Opened ? " opened" : ""));
    return lines;
}

bool SameFigures(const FigureValues& a, const FigureValues& b)
{
    return a.FilesAkt == b.FilesAkt && a.BytesAkt == b.BytesAkt && a.TatsBytesAkt == b.TatsBytesAkt
           && a.AnhAeste == b.AnhAeste && a.FilesGes == b.FilesGes && a.BytesGes == b.BytesGes
           && a.TatsBytesGes == b.TatsBytesGes;
}

ListerOptions Direct()
{
    ListerOptions options;
    options.Workers = 1;
    return options;
}

// Four workers and a budget of a few listings, so that the read-ahead keeps
// running into its bounds.
ListerOptions ReadAhead(std::size_t budget = 16 * 1024)
{
    ListerOptions options;
    options.Workers = 4;
    options.BudgetBytes = budget;
    options.BudgetGrows = false;
    return options;
}

int OpenDescriptors()
{
    int count = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (::readdir(fds))
            ++count;
        ::closedir(fds);
    }
    return count;
}

// Makes `levels` nested directories "d" below `base`, each beside a file
// "f" of 3 bytes, through descriptors, so the deepest path may be longer than
// a system call accepts. Call it through VOLMAR_CHECK.
void MakeChain(const QString& base, int levels)
{
    int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY2(fd >= 0, qPrintable(base));
    for (int n = 0; n < levels; ++n) {
        bool made = ::mkdirat(fd, "d", 0755) == 0;
        const int file = ::openat(fd, "f", O_WRONLY | O_CREAT, 0644);
        made = made && file >= 0 && ::write(file, "abc", 3) == 3;
        if (file >= 0)
            ::close(file);
        const int next = made ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY) : -1;
        ::close(fd);
        fd = next;
        QVERIFY2(fd >= 0, qPrintable(QStringLiteral("level %1 below %2 not made").arg(n).arg(base)));
    }
    ::close(fd);
}

// A wide, mixed tree: many small directories, one of 5,000 files (read in
// several parts), hidden entries, links, a fifo, names of any bytes.
void MakeMixedTree(const QString& root)
{
    for (int d = 0; d < 120; ++d) {
        const QString dir = root + QStringLiteral("/w%1/x%2").arg(d % 7).arg(d);
        VOLMAR_CHECK(MakeDir(dir));
        for (int f = 0; f < d % 9; ++f)
            VOLMAR_CHECK(MakeFile(dir + QStringLiteral("/f%1").arg(f), d * 1000 + f));
    }
    VOLMAR_CHECK(MakeDir(root + "/big"));
    for (int f = 0; f < 5000; ++f)
        VOLMAR_CHECK(MakeFile(root + QStringLiteral("/big/file-with-a-longer-name-%1").arg(f), f));
    VOLMAR_CHECK(MakeDir(root + "/big/inner"));
    VOLMAR_CHECK(MakeFile(root + "/big/inner/x", 77));
    VOLMAR_CHECK(MakeDir(root + "/.hidden/.deeper"));
    VOLMAR_CHECK(MakeFile(root + "/.hidden/.deeper/.f", 4097));
    QFile::link(root + "/big", root + "/link-to-dir");
    QFile::link(root + "/nowhere", root + "/dangling");
    ::mkfifo(QFile::encodeName(root + "/fifo").constData(), 0644);
    const QByteArray odd = QFile::encodeName(root) + "/M\xFC\x01ll";
    ::mkdir(odd.constData(), 0755);
}

// Takes the right to read every directory from this thread and the threads
// it starts, so that mode 000 means unreadable also for root.
class WithoutReadOverride {
public:
    WithoutReadOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_ok = ::syscall(SYS_capget, &m_header, m_saved) == 0;
        if (!m_ok)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_ok = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutReadOverride()
    {
        if (m_ok)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

}  // namespace

class TestReadAhead : public QObject {
    Q_OBJECT
private slots:
    void init() { ScanAborted() = false; }
    // First: no lister of this process was made before it.
    void makingAListerLeavesTheOpenFileLimit();
    void sameAsTheSingleThreadLister_data();
    void sameAsTheSingleThreadLister();
    void deeperThanTheDescriptorLimit_data();
    void deeperThanTheDescriptorLimit();
    void vanishingEntries();
    void stopsWithTheScan_data();
    void stopsWithTheScan();
    void closingDuringASelectionPass();
    void driveThatDidNotAnswerIsNotRead();
    void workersThatCannotStartFallBack_data();
    void workersThatCannotStartFallBack();
    void workersStartAsTheTreeAsksForThem_data();
    void workersStartAsTheTreeAsksForThem();
    void listingThatEndsWhileTheReaderLooksIsWhole();
    void wideListingKeepsItsOrder();
};

void TestReadAhead::makingAListerLeavesTheOpenFileLimit()
{
    // The limit is the program's to raise, where it starts; making a lister
    // leaves it as it is.
    struct rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max <= 512)
        QSKIP("the hard limit of open files leaves no room below it");
    struct rlimit low = saved;
    low.rlim_cur = 512;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    struct Restore {
        struct rlimit Limit;
        ~Restore() { ::setrlimit(RLIMIT_NOFILE, &Limit); }
    } restore{saved};
    {
        auto lister = MakeSystemLister(ReadAhead());
        QVERIFY(lister);
    }
    struct rlimit now {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &now), 0);
    QCOMPARE(now.rlim_cur, rlim_t{512});
    RaiseOpenFileLimit();
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &now), 0);
    QCOMPARE(now.rlim_cur, saved.rlim_max == RLIM_INFINITY ? rlim_t{1} << 20 : saved.rlim_max);
}

void TestReadAhead::sameAsTheSingleThreadLister_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<qulonglong>("budget");
    QTest::newRow("mixed tree, tight budget") << "mixed" << qulonglong(16 * 1024);
    QTest::newRow("mixed tree, default budget") << "mixed" << qulonglong(DefaultReadAheadBudget);
    QTest::newRow("unreadable directories") << "unreadable" << qulonglong(16 * 1024);
    QTest::newRow("mount point inside") << "mount" << qulonglong(16 * 1024);
}

void TestReadAhead::sameAsTheSingleThreadLister()
{
    QFETCH(QString, shape);
    QFETCH(qulonglong, budget);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    MakeMixedTree(root);
    bool mounted = false;
    std::unique_ptr<WithoutReadOverride> noOverride;
    if (shape == "unreadable") {
        VOLMAR_CHECK(MakeFile(root + "/w3/x3/locked-away", 1));
        QCOMPARE(::chmod(QFile::encodeName(root + "/w3/x3").constData(), 0), 0);
        QCOMPARE(::chmod(QFile::encodeName(root + "/big").constData(), 0311), 0); // enter, not list
        noOverride = std::make_unique<WithoutReadOverride>();
    } else if (shape == "mount") {
        VOLMAR_CHECK(MakeDir(root + "/w1/mnt"));
        mounted = ::mount("volmar-test", QFile::encodeName(root + "/w1/mnt").constData(), "tmpfs", 0, nullptr) == 0;
        if (!mounted)
            QSKIP("needs root to mount a tmpfs inside the tree");
        VOLMAR_CHECK(MakeFile(root + "/w1/mnt/on-another-mount", 123456));
        VOLMAR_CHECK(MakeDir(root + "/w1/mnt/sub"));
    }

    const int descriptors = OpenDescriptors();
    const ScanResult single = Scan(root, Direct());
    const ScanResult ahead = Scan(root, ReadAhead(budget));
    noOverride.reset();
    if (mounted)
        ::umount(QFile::encodeName(root + "/w1/mnt").constData());
    ::chmod(QFile::encodeName(root + "/w3/x3").constData(), 0755);
    ::chmod(QFile::encodeName(root + "/big").constData(), 0755);

    QCOMPARE(ahead.Table, single.Table);
    QVERIFY(SameFigures(ahead.Figures, single.Figures));
    QVERIFY(SameFigures(ahead.PassFigures, single.PassFigures));
    QVERIFY(SameFigures(single.PassFigures, single.Figures));
    QCOMPARE(ahead.Events, single.Events);
    QCOMPARE(ahead.Outcome.RootReadable, single.Outcome.RootReadable);
    QCOMPARE(Unread(ahead.Outcome), Unread(single.Outcome));
    RemoveTree(dir);
    QVERIFY(single.Figures.FilesGes > 400);
    QVERIFY(single.Figures.FilesGes != 5000 + 3); // not only big
    QCOMPARE(single.Outcome.Unread.empty(), shape != "unreadable");
    if (shape == "unreadable") {
        QVERIFY(single.Figures.FilesGes < 600); // big and x3 list nothing
        QVERIFY(std::find(single.Table.begin(), single.Table.end(), "0 2 big") != single.Table.end());
    }
    if (shape == "mount") {
        for (const std::string& line : single.Table)
            QVERIFY(line.find("mnt") == std::string::npos);
        QVERIFY(single.Figures.BytesGes < ByteSum(100000000));
    }
    QTRY_COMPARE(LiveReadAheadWorkers(), 0);
    QTRY_COMPARE(OpenDescriptors(), descriptors);
}

void TestReadAhead::deeperThanTheDescriptorLimit_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("limit");
    // With 300 descriptors the read-ahead runs; with 40 the scan reads in its
    // own thread, leaving the last descriptors to the rest of the program.
    QTest::newRow("read-ahead, 400 levels, 300 descriptors") << 400 << 300;
    QTest::newRow("few descriptors, 200 levels, 40 descriptors") << 200 << 40;
}

void TestReadAhead::deeperThanTheDescriptorLimit()
{
    QFETCH(int, levels);
    QFETCH(int, limit);
    // Two chains deeper than the limit and the wide tree.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    VOLMAR_CHECK(MakeDir(dir.path() + "/x"));
    VOLMAR_CHECK(MakeDir(dir.path() + "/y"));
    VOLMAR_CHECK(MakeChain(dir.path() + "/x", levels));
    VOLMAR_CHECK(MakeChain(dir.path() + "/y", levels));
    MakeMixedTree(dir.path() + "/z");

    const ScanResult single = Scan(dir.path(), Direct());
    struct rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(limit);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const ScanResult ahead = Scan(dir.path(), ReadAhead());
    ::setrlimit(RLIMIT_NOFILE, &saved);

    QVERIFY(single.Table.size() > std::size_t(2 * levels + 120));
    QCOMPARE(ahead.Table, single.Table);
    QVERIFY(SameFigures(ahead.Figures, single.Figures));
    QVERIFY(SameFigures(ahead.PassFigures, single.Figures));
    QCOMPARE(ahead.Events, single.Events);
    QTRY_COMPARE(LiveReadAheadWorkers(), 0);
    RemoveTree(dir);
}

void TestReadAhead::vanishingEntries()
{
    // Whole branches removed while the scan runs (inside its yields): what
    // is gone before it is looked at is passed over, the rest is counted, and
    // the table stays a well-formed tree.
    for (const ListerOptions& options : {Direct(), ReadAhead()}) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (int d = 0; d < 40; ++d) {
            const QString branch = dir.path() + QStringLiteral("/d%1").arg(d, 2, 10, QLatin1Char('0'));
            VOLMAR_CHECK(MakeDir(branch));
            for (int f = 0; f < 150; ++f)
                VOLMAR_CHECK(MakeFile(branch + QStringLiteral("/f%1").arg(f), 10));
        }
        // Inside the yields (no thread of its own: the scan's threads must
        // not see a fork), from the last branch backwards.
        const ScanResult result = Scan(dir.path(), options, [&](int yield) {
            if (yield % 7 != 3)
                return;
            const QString branch = dir.path() + QStringLiteral("/d%1").arg(39 - yield / 7, 2, 10, QLatin1Char('0'));
            const int fd = ::open(QFile::encodeName(branch).constData(), O_RDONLY | O_DIRECTORY);
            if (fd >= 0)
                RemoveBelow(fd);
            ::rmdir(QFile::encodeName(branch).constData());
        });
        QVERIFY(result.Figures.FilesGes <= 6000);
        QVERIFY(result.Figures.FilesGes >= 100);
        QCOMPARE(result.Figures.BytesGes, ByteSum(10 * result.Figures.FilesGes));
        QCOMPARE(result.Figures.AnhAeste, std::int64_t(result.Table.size() - 1));
        QTRY_COMPARE(LiveReadAheadWorkers(), 0);
    }
}

void TestReadAhead::stopsWithTheScan_data()
{
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<bool>("closing");
    QTest::newRow("cancel at the first yield") << 1 << false;
    QTest::newRow("cancel in the middle") << 25 << false;
    QTest::newRow("window closing in the middle") << 25 << true;
}

void TestReadAhead::stopsWithTheScan()
{
    QFETCH(int, stopAt);
    QFETCH(bool, closing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MakeMixedTree(dir.path());
    // The window's host: stops on ScanAborted or once the window closes.
    class Host final : public ScanHost {
    public:
        int Yields = 0;
        int StopAt = 0;
        bool ClosingWindow = false;
        bool Closed = false;
        void Yield() override
        {
            if (++Yields == StopAt) {
                if (ClosingWindow)
                    Closed = true;
                else
                    ScanAborted() = true;
            }
        }
        bool StopRequested() override { return ScanAborted() || Closed; }
        // Waits for a slow disk come on top of the scan's own yields, as
        // many as the machine's load makes; they do not count here.
        void WaitForDisk() override {}
    } host;
    host.StopAt = stopAt;
    host.ClosingWindow = closing;
    const int descriptors = OpenDescriptors();
    auto lister = MakeSystemLister(ReadAhead(DefaultReadAheadBudget));
    DirectoryTable table;
    TreeFigures figures;
    SilentProgress progress;
    const ScanOutcome outcome = ScanDrive(RequestFor(dir.path()), table, figures, *lister, progress, host);
    QVERIFY(outcome.Stopped);
    QCOMPARE(host.Yields, stopAt);
    QTRY_COMPARE(LiveReadAheadWorkers(), 0);
    QTRY_COMPARE(OpenDescriptors(), descriptors);
    QVERIFY(figures.FilesGes < 5600);
    // The same lister scans again afterwards, whole.
    ScanAborted() = false;
    host.StopAt = -1;
    host.Closed = false;
    const ScanOutcome again = ScanDrive(RequestFor(dir.path()), table, figures, *lister, progress, host);
    QVERIFY(!again.Stopped);
    QCOMPARE(figures.FilesGes, Scan(dir.path(), Direct()).Figures.FilesGes);
    QTRY_COMPARE(LiveReadAheadWorkers(), 0);
    RemoveTree(dir);
}

void TestReadAhead::closingDuringASelectionPass()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MakeMixedTree(dir.path());
    auto lister = MakeSystemLister(ReadAhead());
    auto table = std::make_unique<DirectoryTable>();
    TreeFigures figures;
    SilentProgress progress;
    PlainScanHost plain;
    (void)ScanDrive(RequestFor(dir.path()), *table, figures, *lister, progress, plain);
    class Window final : public SelectionHost {
    public:
        std::unique_ptr<DirectoryTable>* Table = nullptr;
        bool Closing = false;
        int Yields = 0;
        std::int64_t SelectedLine() override { return Closing ? -1 : 0; }
        bool TreeClosing() override { return Closing; }
        void ShowFigures(FigureMode) override {}
        void Yield() override
        {
            if (++Yields == 3000) {
                Closing = true;
                Table->reset(); // the window frees its table as it closes
            }
        }
        void WaitForDisk() override {}
    } window;
    window.Table = &table;
    const int descriptors = OpenDescriptors();
    SelectionPass(*table, figures, {4096, true}, *lister, window);
    QVERIFY(!table);
    QCOMPARE(window.Yields, 3000);
    QTRY_COMPARE(LiveReadAheadWorkers(), 0);
    QTRY_COMPARE(OpenDescriptors(), descriptors);
    RemoveTree(dir);
}

void TestReadAhead::driveThatDidNotAnswerIsNotRead()
{
    class Counting final : public DirectoryLister {
    public:
        int Opened = 0;
        std::unique_ptr<DirectoryReader> OpenRoot(const std::string&, int*) override
        {
            ++Opened;
            return nullptr;
        }
    } lister;
    ScanRequest request = RequestFor(QStringLiteral("/"));
    request.Unreachable = true;
    DirectoryTable table;
    TreeFigures figures;
    ScanLog log;
    const ScanOutcome outcome = ScanDrive(request, table, figures, lister, log, log);
    QCOMPARE(lister.Opened, 0);
    QVERIFY(!outcome.RootReadable);
    QCOMPARE(table.Count(), 0u);
    QCOMPARE(figures.FilesGes, 0);
    QCOMPARE(figures.TatsBytesGes, ByteSum(4096)); // the volume label's cluster, as for an empty drive
    QCOMPARE(log.Events, (std::vector<std::string>{"title Bearbeite Laufwerk C:", "show", "path C:"}));
}

void TestReadAhead::workersStartAsTheTreeAsksForThem_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("more");
    QTest::newRow("an empty folder: the worker that opens it") << 0 << 0 << false;
    QTest::newRow("a chain of 150 directories: one worker a step ahead") << 1 << 150 << false;
    QTest::newRow("40 directories side by side: more workers") << 40 << 1 << true;
}

void TestReadAhead::workersStartAsTheTreeAsksForThem()
{
    QFETCH(int, width);
    QFETCH(int, depth);
    QFETCH(bool, more);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString level = dir.path();
    for (int d = 0; d < depth; ++d) {
        for (int w = 1; w < width; ++w) {
            VOLMAR_CHECK(MakeDir(level + "/side" + QString::number(w)));
            VOLMAR_CHECK(MakeFile(level + "/side" + QString::number(w) + "/f", 10));
        }
        level += "/d";
        VOLMAR_CHECK(MakeDir(level));
        VOLMAR_CHECK(MakeFile(level + "/f", 3));
    }
    const ScanResult single = Scan(dir.path(), Direct());
    int mostWorkers = 0;
    const ScanResult ahead = Scan(dir.path(), ReadAhead(), [&](int) {
        mostWorkers = std::max(mostWorkers, LiveReadAheadWorkers());
    });
    QCOMPARE(ahead.Table, single.Table);
    QVERIFY(SameFigures(ahead.Figures, single.Figures));
    QVERIFY(SameFigures(ahead.PassFigures, single.PassFigures));
    if (more)
        QVERIFY2(mostWorkers > 1, qPrintable(QString::number(mostWorkers)));
    else
        QVERIFY2(mostWorkers <= 1, qPrintable(QString::number(mostWorkers)));
    QTRY_COMPARE(LiveReadAheadWorkers(), 0);
}

void TestReadAhead::workersThatCannotStartFallBack_data()
{
    QTest::addColumn<int>("allowed");
    QTest::addColumn<int>("workers");
    QTest::newRow("no thread at all: the caller's thread reads") << 0 << 0;
    QTest::newRow("room for one thread") << 1 << 1;
}

void TestReadAhead::workersThatCannotStartFallBack()
{
    // As where the process may start no more threads (ulimit -u) or has no
    // memory for their stacks (ulimit -v): the scan is whole, not aborted.
    QFETCH(int, allowed);
    QFETCH(int, workers);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MakeMixedTree(dir.path());
    const ScanResult single = Scan(dir.path(), Direct());
    int mostWorkers = 0;
    LimitWorkerStartsForTesting(allowed);
    const ScanResult ahead = Scan(dir.path(), ReadAhead(), [&](int) {
        mostWorkers = std::max(mostWorkers, LiveReadAheadWorkers());
    });
    LimitWorkerStartsForTesting(-1);
    RemoveTree(dir);
    QCOMPARE(ahead.Table, single.Table);
    QVERIFY(SameFigures(ahead.Figures, single.Figures));
    QVERIFY(SameFigures(ahead.PassFigures, single.PassFigures));
    QCOMPARE(mostWorkers, workers);
    QTRY_COMPARE(LiveReadAheadWorkers(), 0);
}

namespace {

// Pauses that saw the listing end while they lasted.
std::atomic<int> endsSeen{0};

// Lets the workers go on until the listing is over (a few seconds at most).
void WaitUntilOver(const std::function<bool()>& over)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!over() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    if (over())
        ++endsSeen;
}

// The same for a listing that may take long on a loaded machine under a
// sanitizer: the bound only keeps a fault from hanging the test.
void WaitLongUntilOver(const std::function<bool()>& over)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!over() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    if (over())
        ++endsSeen;
}

}  // namespace

void TestReadAhead::listingThatEndsWhileTheReaderLooksIsWhole()
{
    // The reader has handed out every entry listed so far of a directory
    // whose listing goes on and finds nothing more to take: the rest of the
    // listing coming, and the listing ending, right then must not cut it
    // short. The budget stops the workers after one turn of the big
    // directory's listing, so the reader catches up with them; the pause
    // after its take lets the rest come.
    constexpr int Files = 6000; // about six buffers of records: two turns
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString big = dir.path() + "/big";
    QVERIFY(QDir().mkpath(big));
    for (int i = 0; i < Files; ++i)
        VOLMAR_CHECK(MakeFile(big + "/f" + QString::number(i), 0));
    ListerOptions options = ReadAhead(64 * 1024);
    options.Workers = 2;
    auto lister = MakeSystemLister(options);
    endsSeen = 0;
    PauseReadersForTesting(WaitUntilOver);
    struct Restore {
        ~Restore() { PauseReadersForTesting(nullptr); }
    } restore;

    int error = 0;
    std::unique_ptr<DirectoryReader> root = lister->OpenRoot(QFile::encodeName(dir.path()).toStdString(), &error);
    QVERIFY(root);
    DirectoryItem item;
    int listed = 0;
    while (root->Next(item)) {
        QCOMPARE(std::string(item.Name), std::string("big"));
        std::unique_ptr<DirectoryReader> child = root->OpenChild(item.Name);
        QVERIFY(child);
        DirectoryItem entry;
        while (child->Next(entry))
            ++listed;
        QCOMPARE(child->Error(), 0);
    }
    QCOMPARE(listed, Files);
    QVERIFY(endsSeen > 0); // the listing did end during a pause
}

// The names of `path`'s entries in the order `options`' lister hands them out.
std::vector<std::string> ListedNames(const QString& path, const ListerOptions& options)
{
    auto lister = MakeSystemLister(options);
    int error = 0;
    std::vector<std::string> names;
    std::unique_ptr<DirectoryReader> reader = lister->OpenRoot(QFile::encodeName(path).toStdString(), &error);
    if (!reader)
        return names;
    DirectoryItem item;
    while (reader->Next(item))
        names.emplace_back(item.Name);
    return names;
}

void TestReadAhead::wideListingKeepsItsOrder()
{
    // The reader pauses once it has taken all there was of a listing of
    // some 80 chunks, until the workers have listed the rest: it then takes
    // them from the front of a queue of dozens, which must hand them over in
    // the order they were read, as the file system gives the entries.
    constexpr int Files = 45000;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (int i = 0; i < Files; ++i)
        VOLMAR_CHECK(MakeFile(dir.path() + "/file-with-a-longer-name-" + QString::number(i), 0));
    const std::vector<std::string> direct = ListedNames(dir.path(), Direct());
    QCOMPARE(direct.size(), std::size_t(Files));

    endsSeen = 0;
    PauseReadersForTesting(WaitLongUntilOver);
    struct Restore {
        ~Restore() { PauseReadersForTesting(nullptr); }
    } restore;
    // Where the reader never found its queue empty (a slow reader on a
    // loaded machine), the workers got ahead of it all the same, and it
    // took the chunks from a long queue just as well.
    const std::vector<std::string> ahead = ListedNames(dir.path(), ReadAhead(DefaultReadAheadBudget));
    QVERIFY(ahead == direct);
}

VOLMAR_TEST_MAIN(TestReadAhead)
#include "test_read_ahead.moc"
