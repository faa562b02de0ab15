// Storage that is hard to read, under the scan, the report and the export:
// FUSE file systems whose listing is slower than any former time limit,
// fails with an I/O error halfway or never answers, gives directories new
// numbers or loses them between their listing and their opening, and a
// mount made inside the tree while it is scanned. Each needs root and FUSE and skips with the
// reason elsewhere.
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <memory>
#include <optional>

#include <QDir>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

#include "listing/read_ahead/read_ahead_lister.h"
#include "tests/fuse_mount.h"
#include "tests/test_main.h"
#include "tests/test_support.h"
#include "tests/tree_test_support.h"
#include "tree/directory_table.h"
#include "tree/scanner.h"
#include "tree/selection_pass.h"

using namespace volmar;
using namespace volmar::testing;

namespace {

ListerOptions WithWorkers(unsigned workers)
{
    ListerOptions options;
    options.Workers = workers;
    return options;
}

struct Scanned {
    ScanOutcome Outcome;
    FigureValues Figures;
    std::vector<std::string> Paths; // read paths of the directories, root first
    int Waits = 0;                  // times the window system ran while the scan waited
    int MostWorkers = 0;            // read-ahead workers alive at once, as seen while it waited
};

// Scans `root`; `stop` is asked whenever the scan asks whether to stop.
Scanned ScanTree(const QString& root, DirectoryLister& lister, const std::function<bool()>& stop = {})
{
    class Host final : public ScanHost {
    public:
        std::function<bool()> Stop;
        int Waits = 0;
        int MostWorkers = 0;
        void Yield() override {}
        void WaitForDisk() override
        {
            ++Waits;
            MostWorkers = std::max(MostWorkers, LiveReadAheadWorkers());
        }
        bool StopRequested() override { return Stop && Stop(); }
    } host;
    host.Stop = stop;
    SilentProgress progress;
    ScanRequest request;
    request.RootName = "C:";
    request.RootReadPath = QFile::encodeName(root).toStdString();
    request.ClusterSize = 512;
    DirectoryTable table;
    TreeFigures figures;
    Scanned scanned;
    scanned.Outcome = ScanDrive(request, table, figures, lister, progress, host);
    scanned.Figures = figures;
    scanned.Waits = host.Waits;
    scanned.MostWorkers = host.MostWorkers;
    for (std::uint32_t i = 0; i <= table.Count(); ++i) {
        std::string path;
        for (std::uint32_t j = i; j != 0 && j != NoParent; j = table.Parent(j))
            path = "/" + std::string(table.Name(j)) + path;
        scanned.Paths.push_back(path.empty() ? "/" : path);
    }
    return scanned;
}

// Keeps this thread, and the threads it starts, on one processor while it
// lives: a machine of one core, as the lister sees it.
class OneCore {
public:
    OneCore()
    {
        CPU_ZERO(&m_saved);
        ::sched_getaffinity(0, sizeof m_saved, &m_saved);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &m_saved)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        ::sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCore() { ::sched_setaffinity(0, sizeof m_saved, &m_saved); }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

private:
    cpu_set_t m_saved;
};

// The listers a drive that waits for a server gets: a given number of
// workers, and the default one of a machine of one core.
void WaitingRows()
{
    QTest::addColumn<unsigned>("workers");
    QTest::addColumn<bool>("oneCore");
    QTest::newRow("workers") << 4u << false;
    QTest::newRow("one core") << 0u << true;
}

void Rows()
{
    QTest::addColumn<unsigned>("workers");
    QTest::newRow("scanner's thread") << 1u;
    QTest::newRow("read-ahead") << 4u;
}

}  // namespace

class TestHardStorage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { ScanAborted() = false; }
    void slowListingIsReadToItsEnd_data() { Rows(); }
    void slowListingIsReadToItsEnd();
    void listingFailingHalfwayIsNamed_data() { Rows(); }
    void listingFailingHalfwayIsNamed();
    void entryThatCannotBeLookedAtIsNamed_data() { Rows(); }
    void entryThatCannotBeLookedAtIsNamed();
    void reportAndExportSayWhatTheyMissed();
    void cancelEndsAScanWaitingOnAHungListing_data() { WaitingRows(); }
    void cancelEndsAScanWaitingOnAHungListing();
    void interruptEndsAReportWaitingOnAHungListing();
    void interruptedExportLeavesTheFormerFile_data();
    void interruptedExportLeavesTheFormerFile();
    void exportToAFullDiskLeavesTheFormerFile();
    void pictureToAFullDiskLeavesTheFormerFile();
    void callerGetsTheStatusWhileAThreadHangs();
    void programEndsByTheSignalThatEndedItsWork_data();
    void programEndsByTheSignalThatEndedItsWork();
    void moreWorkersWhereTheDriveWaits_data() { WaitingRows(); }
    void moreWorkersWhereTheDriveWaits();
    void moreWorkersWhereTheListingsWait();
    void mountMadeDuringTheScanIsNotEntered_data() { Rows(); }
    void mountMadeDuringTheScanIsNotEntered();
    void renumberedDirectoriesAreReadWhole_data() { Rows(); }
    void renumberedDirectoriesAreReadWhole();
    void vanishedDirectoriesArePassedOver_data() { Rows(); }
    void vanishedDirectoriesArePassedOver();
    void questionDuringAWaitEndsNone_data();
    void questionDuringAWaitEndsNone();
};

void TestHardStorage::initTestCase()
{
    VOLMAR_CHECK(KeepMountsPrivate());
}

void TestHardStorage::slowListingIsReadToItsEnd()
{
    // Longer than the four seconds after which a listing used to count as
    // unreadable.
    QFETCH(unsigned, workers);
    FuseFixture fixture({"slow", "5"});
    VOLMAR_NEED(fixture);
    auto lister = MakeSystemLister(WithWorkers(workers));
    const Scanned scanned = ScanTree(fixture.Path(), *lister);
    QCOMPARE(scanned.Figures.FilesGes, 105);
    QCOMPARE(scanned.Figures.BytesGes, ByteSum(105000));
    QVERIFY(scanned.Outcome.Unread.empty());
    QVERIFY(!scanned.Outcome.Stopped);
    if (workers > 1)
        QVERIFY(scanned.Waits > 0); // the window system ran while it waited
}

void TestHardStorage::listingFailingHalfwayIsNamed()
{
    QFETCH(unsigned, workers);
    FuseFixture fixture({"failing"});
    VOLMAR_NEED(fixture);
    auto lister = MakeSystemLister(WithWorkers(workers));
    const Scanned scanned = ScanTree(fixture.Path(), *lister);
    // What was read counts: 500 of /broken, 3 of /fine.
    QCOMPARE(scanned.Figures.FilesGes, 503);
    QCOMPARE(scanned.Outcome.Unread.size(), std::size_t(1));
    const UnreadDirectory& unread = scanned.Outcome.Unread.front();
    QCOMPARE(scanned.Paths[unread.Index], std::string("/broken"));
    QCOMPARE(unread.Error, EIO);
    QVERIFY(unread.Opened);
}

void TestHardStorage::entryThatCannotBeLookedAtIsNamed()
{
    // An entry that is listed but cannot be looked at (an I/O error, not a
    // file that vanished): its directory is not read whole.
    QFETCH(unsigned, workers);
    FuseFixture fixture({"unlookable"});
    VOLMAR_NEED(fixture);
    auto lister = MakeSystemLister(WithWorkers(workers));
    const Scanned scanned = ScanTree(fixture.Path(), *lister);
    QCOMPARE(scanned.Figures.FilesGes, 9 + 3);
    QCOMPARE(scanned.Outcome.Unread.size(), std::size_t(1));
    const UnreadDirectory& unread = scanned.Outcome.Unread.front();
    QCOMPARE(scanned.Paths[unread.Index], std::string("/odd"));
    QCOMPARE(unread.Error, EIO);
    QVERIFY(unread.Opened);
}

void TestHardStorage::reportAndExportSayWhatTheyMissed()
{
    FuseFixture fixture({"failing"});
    VOLMAR_NEED(fixture);
    const QString broken = fixture.Path() + "/broken";
    const QString message = "volmar-report: \"" + broken + "\" ist nicht vollständig lesbar: Eingabe-/Ausgabefehler";

    // The figures of what was read, the reason on standard error, exit 1.
    const ProgramRun report = RunProgram(QStringLiteral(VOLMAR_REPORT_PROGRAM), {"--tree", fixture.Path(), "--figures"});
    QCOMPARE(report.Code, 1);
    QVERIFY2(report.Out.contains("Dateien gesamt: 503\n"), report.Out.constData());
    QCOMPARE(QString::fromUtf8(report.Err).trimmed(), message);

    // The selection pass reads /broken again and fails again: the same
    // line, once, and the figures of the 500 files it read.
    const ProgramRun selected =
        RunProgram(QStringLiteral(VOLMAR_REPORT_PROGRAM), {"--tree", fixture.Path(), "--figures", "--select", "broken"});
    QCOMPARE(selected.Code, 1);
    QVERIFY2(selected.Out.contains("Dateien gesamt: 500\n"), selected.Out.constData());
    QCOMPARE(QString::fromUtf8(selected.Err).trimmed(), message);

    // The export marks the directory as ncdu does and holds its 500 files.
    const ProgramRun exported = RunProgram(QStringLiteral(VOLMAR_REPORT_PROGRAM), {"--tree", fixture.Path(), "--export", "-"});
    QCOMPARE(exported.Code, 1);
    QCOMPARE(QString::fromUtf8(exported.Err).trimmed(), message);
    QVERIFY(exported.Out.contains("[{\"name\":\"broken\","));
    QVERIFY(QRegularExpression(QStringLiteral("\\[\\{\"name\":\"broken\",[^}]*\"read_error\":true\\}"))
                .match(QString::fromLatin1(exported.Out))
                .hasMatch());
    QCOMPARE(QString::fromLatin1(exported.Out).count(QRegularExpression(QStringLiteral("\\{\"name\":\"f\\d+\""))), 503);
    QVERIFY(exported.Out.endsWith("]]\n"));
    if (!QStandardPaths::findExecutable("ncdu").isEmpty()) {
        QTemporaryDir dir;
        const QString copy = dir.path() + "/export.json";
        QVERIFY(WriteFile(copy, exported.Out));
        const ProgramRun ncdu = RunProgram(QStringLiteral("ncdu"), {"-f", copy, "-o", "-"});
        QCOMPARE(ncdu.Code, 0);
        QVERIFY(ncdu.Out.contains("\"read_error\":true"));
    }
}

void TestHardStorage::cancelEndsAScanWaitingOnAHungListing()
{
    QFETCH(unsigned, workers);
    QFETCH(bool, oneCore);
    auto fixture = std::make_unique<FuseFixture>(QStringList{"hang"});
    VOLMAR_NEED(*fixture);
    {
        std::optional<OneCore> pinned;
        if (oneCore)
            pinned.emplace();
        // On one core, too, the hung server holds a worker, not the
        // scanner's thread.
        auto lister = MakeSystemLister(WithWorkers(workers));
        // The user confirms the cancel question once a worker hangs in the
        // kernel on the listing the scan waits for.
        const Scanned scanned = ScanTree(fixture->Path(), *lister, [&] { return fixture->SaidStuck(); });
        QVERIFY(scanned.Outcome.Stopped);
        QVERIFY(scanned.Outcome.Unread.empty()); // a cancel is no failure of the drive
        QVERIFY(scanned.Waits > 0);
    } // the lister goes, leaving its stuck worker behind
    QVERIFY(LiveReadAheadWorkers() > 0);
    fixture.reset(); // the server goes: what is left of the stuck worker ends
    QTRY_COMPARE_WITH_TIMEOUT(LiveReadAheadWorkers(), 0, 60000);
}

void TestHardStorage::interruptEndsAReportWaitingOnAHungListing()
{
    // The report waits for a listing as du does, until it is interrupted.
    FuseFixture fixture({"hang"});
    VOLMAR_NEED(fixture);
    QProcess report;
    report.start(QStringLiteral(VOLMAR_REPORT_PROGRAM), {"--tree", fixture.Path(), "--figures"});
    QVERIFY(report.waitForStarted());
    QVERIFY(fixture.WaitUntilStuck());
    ::kill(static_cast<pid_t>(report.processId()), SIGINT);
    // Promptly, although a thread of the work hangs where no signal reaches
    // it (the design gives it half a second; the bound here is generous).
    QVERIFY(report.waitForFinished(10000));
    QCOMPARE(report.exitStatus(), QProcess::CrashExit);
    QCOMPARE(report.exitCode(), int(SIGINT));
}

namespace {

// The names in `folder`, hidden ones included.
QStringList NamesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray Content(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(cannot be read)");
}

}  // namespace

void TestHardStorage::interruptedExportLeavesTheFormerFile_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("file");
    QTest::newRow("Ctrl+C") << int(SIGINT) << QStringLiteral("scan.json");
    QTest::newRow("SIGTERM, compressed") << int(SIGTERM) << QStringLiteral("scan.json.zst");
}

void TestHardStorage::interruptedExportLeavesTheFormerFile()
{
    // An export interrupted while it waits for a listing leaves the export
    // of the day before as it was, and no half-written file beside it.
    QFETCH(int, signal);
    QFETCH(QString, file);
    FuseFixture fixture({"hang"});
    VOLMAR_NEED(fixture);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString target = folder.path() + "/" + file;
    const QByteArray former = "[1,2,{\"progname\":\"volmar-report\"},[{\"name\":\"/gestern\"}]]\n";
    QVERIFY(WriteFile(target, former));
    QProcess report;
    report.start(QStringLiteral(VOLMAR_REPORT_PROGRAM), {"--tree", fixture.Path(), "--export", target});
    QVERIFY(report.waitForStarted());
    QVERIFY(fixture.WaitUntilStuck());
    QCOMPARE(NamesIn(folder.path()).size(), 2); // the file and the one being written
    ::kill(static_cast<pid_t>(report.processId()), signal);
    QVERIFY(report.waitForFinished(10000));
    QCOMPARE(report.exitStatus(), QProcess::CrashExit);
    QCOMPARE(report.exitCode(), signal);
    QCOMPARE(NamesIn(folder.path()), QStringList{file});
    QCOMPARE(Content(target), former);
}

void TestHardStorage::exportToAFullDiskLeavesTheFormerFile()
{
    // A disk that fills up during the export: the former export stays whole,
    // the status and one line say the export failed, nothing is left over.
    if (::geteuid() != 0)
        QSKIP("needs root to mount a small tmpfs");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (::mount("none", QFile::encodeName(folder.path()).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("cannot mount a tmpfs here");
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    for (int i = 0; i < 3000; ++i)
        VOLMAR_CHECK(MakeFile(tree.path() + QStringLiteral("/a file with a long name %1").arg(i), i));
    const QString target = folder.path() + "/scan.json";
    const QByteArray former(20000, 'x');
    const bool written = WriteFile(target, former);
    const ProgramRun run = RunProgram(QStringLiteral(VOLMAR_REPORT_PROGRAM), {"--tree", tree.path(), "--export", target});
    const QStringList names = NamesIn(folder.path());
    const QByteArray kept = Content(target);
    ::umount2(QFile::encodeName(folder.path()).constData(), MNT_DETACH);
    QVERIFY(written);
    QCOMPARE(run.Code, 1);
    QVERIFY2(run.Err.contains("nicht vollständig geschrieben: "), run.Err.constData());
    QVERIFY(run.Err.contains("ist unverändert geblieben"));
    QCOMPARE(names, QStringList{"scan.json"});
    QCOMPARE(kept, former);
}

void TestHardStorage::pictureToAFullDiskLeavesTheFormerFile()
{
    // The page of the treemap on a disk with room for less than it: the
    // former page stays whole and nothing is left beside it.
    if (::geteuid() != 0)
        QSKIP("needs root to mount a small tmpfs");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (::mount("none", QFile::encodeName(folder.path()).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("cannot mount a tmpfs here");
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    // Directories of files of about the same size: every one a tile, so
    // that the page is larger than the whole disk.
    for (int i = 0; i < 1000; ++i) {
        VOLMAR_CHECK(MakeDir(tree.path() + QStringLiteral("/directory %1").arg(i)));
        VOLMAR_CHECK(MakeFile(tree.path() + QStringLiteral("/directory %1/file").arg(i), 100000 + i));
    }
    const QString target = folder.path() + "/picture.html";
    const QByteArray former(20000, 'x');
    const bool written = WriteFile(target, former);
    const ProgramRun run = RunProgram(QStringLiteral(VOLMAR_REPORT_PROGRAM), {"--treemap", target, tree.path()});
    const QStringList names = NamesIn(folder.path());
    const QByteArray kept = Content(target);
    ::umount2(QFile::encodeName(folder.path()).constData(), MNT_DETACH);
    QVERIFY(written);
    QCOMPARE(run.Code, 1);
    QVERIFY2(run.Err.contains("nicht vollständig geschrieben: "), run.Err.constData());
    QCOMPARE(names, QStringList{"picture.html"});
    QCOMPARE(kept, former);
}

void TestHardStorage::callerGetsTheStatusWhileAThreadHangs()
{
    // The work is done and has written its output, but one of its threads
    // hangs in the kernel: the caller gets the status and the output.
    FuseFixture fixture({"hang"});
    VOLMAR_NEED(fixture);
    QProcess probe;
    probe.start(QStringLiteral(VOLMAR_CHILD_PROBE), {fixture.Path() + "/stuck"});
    QVERIFY(probe.waitForStarted());
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 3);
    QCOMPARE(probe.readAllStandardOutput(), QByteArray("fertig\n"));
}

void TestHardStorage::programEndsByTheSignalThatEndedItsWork_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGUSR1") << int(SIGUSR1);
    QTest::newRow("SIGKILL") << int(SIGKILL);
}

void TestHardStorage::programEndsByTheSignalThatEndedItsWork()
{
    // Whoever started the program sees it end as its work ended, by the same
    // signal, not by a status the supervising parent made up.
    QFETCH(int, signal);
    const std::string number = std::to_string(signal);
    char* argv[] = {const_cast<char*>(VOLMAR_CHILD_PROBE), const_cast<char*>("--end-by"),
                    const_cast<char*>(number.c_str()), nullptr};
    pid_t pid = 0;
    QCOMPARE(::posix_spawn(&pid, VOLMAR_CHILD_PROBE, nullptr, nullptr, argv, environ), 0);
    int status = 0;
    pid_t got = 0;
    for (int i = 0; i < 1000 && got == 0; ++i) {
        got = ::waitpid(pid, &status, WNOHANG);
        if (got == 0)
            QTest::qSleep(10);
    }
    if (got == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        QFAIL("the program did not end");
    }
    QVERIFY2(WIFSIGNALED(status), qPrintable(QStringLiteral("exit status %1").arg(WEXITSTATUS(status))));
    QCOMPARE(WTERMSIG(status), signal);
}

void TestHardStorage::moreWorkersWhereTheDriveWaits()
{
    // Every request of this drive waits 2 ms for its server: more requests
    // in flight than cores make the scan faster, so more workers read it.
    QFETCH(bool, oneCore);
    FuseFixture fixture({"latency", "2000", "6", "3", "4"});
    VOLMAR_NEED(fixture);
    std::optional<OneCore> pinned;
    if (oneCore)
        pinned.emplace(); // a local drive would be read without workers
    const ListerOptions options;
    if (!oneCore && ReadAheadWorkers(options) <= 1)
        QSKIP("one core: the row of one core covers it");
    auto lister = MakeSystemLister(options);
    const Scanned scanned = ScanTree(fixture.Path(), *lister);
    QCOMPARE(scanned.Figures.FilesGes, 4 * (1 + 6 + 36));
    QCOMPARE(scanned.Figures.AnhAeste, 6 + 36);
    QVERIFY(scanned.Outcome.Unread.empty());
    QVERIFY2(scanned.MostWorkers > int(ReadAheadWorkers(options)), qPrintable(QString::number(scanned.MostWorkers)));
    QVERIFY(scanned.MostWorkers <= int(WaitingDriveWorkers(options)));
}

void TestHardStorage::moreWorkersWhereTheListingsWait()
{
    // A drive not known to wait for a server (as a cold local disk) whose
    // listings mostly wait: once the workers' turns show it, the read-ahead
    // gives it the workers of a drive that waits for a server.
    FuseFixture fixture({"latency", "2000", "20", "3", "1"});
    VOLMAR_NEED(fixture);
    const ListerOptions options;
    if (ReadAheadWorkers(options) <= 1)
        QSKIP("one core: a local drive is read without workers");
    JudgeDrivesByTimeForTesting(true);
    struct Restore {
        ~Restore() { JudgeDrivesByTimeForTesting(false); }
    } restore;
    auto lister = MakeSystemLister(options);
    const Scanned scanned = ScanTree(fixture.Path(), *lister);
    QCOMPARE(scanned.Figures.FilesGes, 1 + 20 + 400);
    QVERIFY(scanned.Outcome.Unread.empty());
    QVERIFY2(scanned.MostWorkers > int(ReadAheadWorkers(options)), qPrintable(QString::number(scanned.MostWorkers)));
    QVERIFY(scanned.MostWorkers <= int(WaitingDriveWorkers(options)));
}

void TestHardStorage::mountMadeDuringTheScanIsNotEntered()
{
    // A mount made after the scan read the mount table: only the mount id of
    // each entry tells that it belongs to another drive.
    QFETCH(unsigned, workers);
    if (::geteuid() != 0)
        QSKIP("needs root to mount a tmpfs inside the tree");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    VOLMAR_CHECK(MakeDir(dir.path() + "/a"));
    VOLMAR_CHECK(MakeFile(dir.path() + "/a/file", 10));
    VOLMAR_CHECK(MakeDir(dir.path() + "/later"));
    const QByteArray mountPoint = QFile::encodeName(dir.path() + "/later");

    // Mounts a tmpfs with a file on /later once the root is open.
    class MountingLister final : public DirectoryLister {
    public:
        MountingLister(std::unique_ptr<DirectoryLister> inner, QByteArray where)
            : m_inner(std::move(inner)), m_where(std::move(where))
        {
        }
        ListingWaiter* SetWaiter(ListingWaiter* waiter) override { return m_inner->SetWaiter(waiter); }
        std::unique_ptr<DirectoryReader> OpenRoot(const std::string& path, int* error) override
        {
            auto root = m_inner->OpenRoot(path, error);
            Mounted = ::mount("volmar-test", m_where.constData(), "tmpfs", 0, "size=1m") == 0;
            if (Mounted)
                MakeFile(QFile::decodeName(m_where) + "/on-another-mount", 5000); // a failure fails the test

            return root;
        }
        bool Mounted = false;

    private:
        std::unique_ptr<DirectoryLister> m_inner;
        QByteArray m_where;
    } lister(MakeSystemLister(WithWorkers(workers)), mountPoint);

    const Scanned scanned = ScanTree(dir.path(), lister);
    if (lister.Mounted)
        ::umount2(mountPoint.constData(), MNT_DETACH);
    QVERIFY(lister.Mounted);
    QCOMPARE(scanned.Paths, (std::vector<std::string>{"/", "/a"}));
    QCOMPARE(scanned.Figures.FilesGes, 1);
    QCOMPARE(scanned.Figures.BytesGes, ByteSum(10));
    QVERIFY(scanned.Outcome.Unread.empty());
}

// What a scan and a selection pass of the root found with one lister.
struct ScanAndPass {
    ScanOutcome Outcome;
    FigureValues Figures;
    FigureValues PassFigures;
    SelectionOutcome Pass;
};

ScanAndPass ScanThenPass(const QString& root, DirectoryLister& lister)
{
    ScanRequest request;
    request.RootName = "C:";
    request.RootReadPath = QFile::encodeName(root).toStdString();
    request.ClusterSize = 512;
    DirectoryTable table;
    TreeFigures figures;
    SilentProgress progress;
    PlainScanHost host;
    ScanAndPass result;
    result.Outcome = ScanDrive(request, table, figures, lister, progress, host);
    result.Figures = figures;
    TreeFigures passed;
    FixedLineHost line(0);
    result.Pass = SelectionPass(table, passed, {512, false}, lister, line);
    result.PassFigures = passed;
    return result;
}

void TestHardStorage::renumberedDirectoriesAreReadWhole()
{
    // Every look at a directory shows a new inode number, as a FUSE drive
    // does for the directories the kernel forgot: the number of a listed
    // directory never matches the one it has when it is opened.
    QFETCH(unsigned, workers);
    FuseFixture fixture({"renumber", "200", "5", "3", "3"});
    VOLMAR_NEED(fixture);
    constexpr int Directories = 5 + 25;
    constexpr int Files = 3 * (1 + Directories);
    auto lister = MakeSystemLister(WithWorkers(workers));
    const ScanAndPass read = ScanThenPass(fixture.Path(), *lister);
    QCOMPARE(read.Figures.FilesGes, Files);
    QCOMPARE(read.Figures.AnhAeste, Directories);
    QVERIFY(read.Outcome.Unread.empty());
    QVERIFY(read.Pass.Done);
    QVERIFY(read.Pass.Unread.empty());
    QCOMPARE(read.PassFigures.FilesGes, Files);
    QCOMPARE(read.PassFigures.BytesGes, read.Figures.BytesGes);
    QCOMPARE(read.PassFigures.TatsBytesGes, read.Figures.TatsBytesGes);

    // The report reads it whole too, and a branch selected below the root.
    const ProgramRun report = RunProgram(QStringLiteral(VOLMAR_REPORT_PROGRAM),
                                         {"--tree", fixture.Path(), "--figures", "--select", "d2"});
    QCOMPARE(report.Code, 0);
    QVERIFY2(report.Err.isEmpty(), report.Err.constData());
    QVERIFY2(report.Out.contains("Dateien gesamt: " + QByteArray::number(3 * 6) + "\n"), report.Out.constData());
}

void TestHardStorage::vanishedDirectoriesArePassedOver()
{
    // /gone, /file and /stale are listed as directories; opening them finds
    // them removed, replaced by a file, forgotten by the server.
    QFETCH(unsigned, workers);
    FuseFixture fixture({"vanishing"});
    VOLMAR_NEED(fixture);
    auto lister = MakeSystemLister(WithWorkers(workers));
    const ScanAndPass read = ScanThenPass(fixture.Path(), *lister);
    QCOMPARE(read.Figures.FilesGes, 3);
    QVERIFY(read.Outcome.Unread.empty());
    QVERIFY(read.Pass.Done);
    QVERIFY(read.Pass.Unread.empty());
    QCOMPARE(read.PassFigures.FilesGes, 3);

    // Nothing to say, exit 0: in the figures, the tree lines and the export.
    for (const QStringList& args : {QStringList{"--figures"}, QStringList{"--depth", "2"},
                                    QStringList{"--export", "-"}, QStringList{"--figures", "--select", "gone"}}) {
        const ProgramRun report = RunProgram(QStringLiteral(VOLMAR_REPORT_PROGRAM), QStringList{"--tree", fixture.Path()} + args);
        QCOMPARE(report.Code, 0);
        QVERIFY2(report.Err.isEmpty(), report.Err.constData());
    }
    // And in the du-like listing.
    const ProgramRun listing = RunProgram(QStringLiteral(VOLMAR_REPORT_PROGRAM), {"-a", fixture.Path()});
    QCOMPARE(listing.Code, 0);
    QVERIFY2(listing.Err.isEmpty(), listing.Err.constData());
}

void TestHardStorage::questionDuringAWaitEndsNone_data()
{
    QTest::addColumn<bool>("sleeps");
    QTest::newRow("host that sleeps until woken") << true;
    QTest::newRow("host asked every few milliseconds") << false;
}

void TestHardStorage::questionDuringAWaitEndsNone()
{
    // The window's host while the read-ahead waits for /slow, which answers
    // after 3 s: the cancel question opens at the first wait and is
    // answered "Nein" after 1.5 s; a second one is answered "Nein" at once.
    // Neither the open question nor the answers end the wait.
    QFETCH(bool, sleeps);
    FuseFixture fixture({"slow", "3"});
    VOLMAR_NEED(fixture);
    class Host final : public ScanHost {
    public:
        bool Sleeps = false;
        int Questions = 0;
        bool Asking = false;
        int Waits = 0;
        void Yield() override {}
        bool StopRequested() override { return ScanAborted(); }
        void WaitForDisk() override
        {
            ++Waits;
            if (Questions < 2) {
                // A modal question: this thread runs nothing else until it
                // is answered; the answer "Nein" leaves the flag clear.
                ++Questions;
                Asking = true;
                QThread::msleep(Questions == 1 ? 1500 : 0);
                Asking = false;
                ScanAborted() = false;
                return;
            }
            if (Sleeps)
                m_sleep.Sleep();
        }
        bool SleepsForDisk() const override { return Sleeps; }
        void WakeFromDisk() override { m_sleep.Wake(); }

    private:
        WakeableSleep m_sleep;
    } host;
    host.Sleeps = sleeps;
    auto lister = MakeSystemLister(WithWorkers(4));
    SilentProgress progress;
    ScanRequest request;
    request.RootName = "C:";
    request.RootReadPath = QFile::encodeName(fixture.Path()).toStdString();
    request.ClusterSize = 512;
    DirectoryTable table;
    TreeFigures figures;
    const ScanOutcome outcome = ScanDrive(request, table, figures, *lister, progress, host);
    QCOMPARE(host.Questions, 2);
    QVERIFY(!outcome.Stopped);
    QVERIFY(outcome.Unread.empty());
    QCOMPARE(figures.FilesGes, 105);
    QCOMPARE(figures.AnhAeste, 2);
    if (sleeps) // woken by what arrived, not every few milliseconds
        QVERIFY2(host.Waits < 40, qPrintable(QString::number(host.Waits)));
}

VOLMAR_TEST_MAIN(TestHardStorage)
#include "test_hard_storage.moc"
