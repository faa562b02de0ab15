// The machines the programs survey: the real one (its own answers, its mount
// table and root compared with df, real tmpfs mounts laid over each other in
// a mount namespace of the test's own) and machine files; and the helper
// that asks them with a time limit: a FUSE mount that never answers is given
// up on in time and its helper ended and reaped, and where no process can be
// started (the process limit reached) a live drive still answers.

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "drives/drive_services.h"
#include "drives/helper_process.h"
#include "drives/helper_protocol.h"
#include "drives/machine_file.h"
#include "drives/root_probe.h"
#include "tests/test_drives_machine.h"
#include "tests/test_main.h"
#include "tests/test_support.h"

using namespace volmar;

namespace {

// Runs df on "/" and gives its size and available bytes.
bool DfRoot(qint64& size, qint64& avail)
{
    QProcess df;
    df.start("df", {"-B1", "--output=size,avail", "/"});
    if (!df.waitForFinished(10000) || df.exitCode() != 0)
        return false;
    const QStringList lines = QString::fromLocal8Bit(df.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    if (lines.size() < 2)
        return false;
    const QStringList fields = lines[1].split(' ', Qt::SkipEmptyParts);
    if (fields.size() != 2)
        return false;
    bool ok1 = false, ok2 = false;
    size = fields[0].toLongLong(&ok1);
    avail = fields[1].toLongLong(&ok2);
    return ok1 && ok2;
}

// Runs `body` in a child process (as user nobody when the test runs as root,
// since root is not held to the process limit) that cannot start another
// process: its limit of processes is 0. What it returned, or why it failed.
std::string WithoutProcesses(const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string text;
        const rlimit none{0, 0};
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            text = "cannot become nobody";
        else if (::setrlimit(RLIMIT_NPROC, &none) != 0)
            text = "cannot lower the process limit";
        else
            text = body();
        const bool written = ::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return output;
}

// Mounts a FUSE file system at `path` whose server never answers: every
// look at its mount point waits until the connection is closed. Returns the
// connection, -1 when this machine cannot mount one.
int MountDeadFuse(const std::string& path)
{
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0)
        return -1;
    ::mkdir(path.c_str(), 0755);
    const std::string options = "fd=" + std::to_string(fuse) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("volmardead", path.c_str(), "fuse.volmardead", 0, options.c_str()) != 0) {
        ::close(fuse);
        return -1;
    }
    return fuse;
}

}  // namespace

class TestDriveMachine : public QObject {
    Q_OBJECT

private slots:
    void realSourceAnswers();
    void realMountTable();
    void realRootMatchesDf();
    void realHiddenMountsAreNoDrives();
    void machineFile_data();
    void machineFile();
    void hangingMountIsEndedAndReaped();
    void helperThatStopsReading();
    void processLimitReached();
};

void TestDriveMachine::realSourceAnswers()
{
    auto source = MakeSystemMachineSource();
    MountEntry missing;
    missing.MountPoint = "/nonexistent/volmar/mount";
    missing.FsType = "ext4";
    missing.Source = "/dev/nonexistent";
    const VolumeSpace space = source->QuerySpace(missing);
    QCOMPARE(space.TotalBytes, std::int64_t(-1));
    QCOMPARE(space.FreeBytes, std::int64_t(-1));
    QCOMPARE(space.ClusterSize, std::int64_t(0));
    QVERIFY(source->QueryLabel(missing).State == VolumeLabelAnswer::LabelState::Unreadable);
    QVERIFY(!source->IsRemovableDevice(missing));
    QVERIFY(!source->IsOpticalDevice(missing));

    MountEntry root;
    root.MountPoint = "/";
    root.FsType = "ext4";
    QVERIFY(source->QueryLabel(root).State != VolumeLabelAnswer::LabelState::Unreadable);
    const VolumeSpace rootSpace = source->QuerySpace(root);
    QVERIFY(rootSpace.TotalBytes > 0);
    QVERIFY(rootSpace.FreeBytes >= 0 && rootSpace.FreeBytes <= rootSpace.TotalBytes);
    QVERIFY(rootSpace.ClusterSize > 0);

    MountEntry optical;
    optical.MountPoint = "/media/cdrom";
    optical.Source = "/dev/sr0";
    QVERIFY(source->IsOpticalDevice(optical)); // by the name of its device
}

void TestDriveMachine::realMountTable()
{
    auto source = MakeSystemMachineSource();
    const auto mounts = ParseMountTable(source->MountTableText());
    QVERIFY(!mounts.empty());
    bool rootSeen = false;
    for (const MountEntry& mount : mounts)
        rootSeen = rootSeen || mount.MountPoint == "/";
    QVERIFY(rootSeen);

    DriveServices services(MakeSystemMachineSource());
    const auto letters = services.ListExistingDrives().Letters;
    QVERIFY(!letters.empty());
    for (const char letter : letters) {
        const QString point = QString::fromStdString(services.MountPointOf(letter));
        QVERIFY2(!point.startsWith("/proc") && !point.startsWith("/sys") && !point.startsWith("/dev/"),
                 qPrintable(point));
        const int kind = services.GetDriveKind(letter);
        QVERIFY2(kind == 2 || kind == 3 || kind == 4, qPrintable(point));
        QVERIFY(!services.GetVolumeLabel(letter).empty());
    }
}

void TestDriveMachine::realRootMatchesDf()
{
    if (QStandardPaths::findExecutable("df").isEmpty())
        QSKIP("df is not installed");
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer's runtime keeps a file of 512 KiB in the temporary
    // folder of every process it runs, the helper that asks the volumes
    // included, so the free bytes the survey sees are less than df's by that
    // file. The other builds make the comparison.
    QSKIP("the thread sanitizer's own temporary file moves the free bytes");
#endif
    // Other programs write to the disk while the test runs, so the free
    // bytes must lie between two df readings taken around the services'
    // own. A build running beside the tests (the package test makes one)
    // keeps the disk busy for minutes, so the test tries for a while to
    // find a quiet moment.
    for (int attempt = 0; attempt < 60; ++attempt) {
        if (attempt > 0)
            QThread::msleep(100);
        qint64 sizeBefore = 0, availBefore = 0, sizeAfter = 0, availAfter = 0;
        QVERIFY(DfRoot(sizeBefore, availBefore));
        DriveServices services(MakeSystemMachineSource());
        QVERIFY(DfRoot(sizeAfter, availAfter));

        QCOMPARE(services.ListExistingDrives().Letters.front(), 'C');
        QCOMPARE(QString::fromStdString(services.MountPointOf('C')), QString("/"));
        QVERIFY(services.GetClusterSize('C') > 0);
        QCOMPARE(qint64(services.GetTotalBytes(3)), sizeBefore);
        const qint64 freeBytes = services.GetFreeBytes(3);
        if (freeBytes >= qMin(availBefore, availAfter) && freeBytes <= qMax(availBefore, availAfter))
            return;
        qWarning("free bytes moved: df %lld / %lld, services %lld", availBefore, availAfter, freeBytes);
    }
    QFAIL("the free bytes of C: never matched df");
}

void TestDriveMachine::realHiddenMountsAreNoDrives()
{
    // Real tmpfs mounts, laid over each other in a mount namespace of the
    // test's own. The table is read before the last mount in the first
    // survey, as on a machine whose mounts change while VOLMAR starts.
    const volmar::testing::ScratchFolder scratch("volmar-hidden");
    const auto run = volmar::testing::RunWithPrivateMounts([&] {
        const std::string b = scratch.Path();
        using volmar::testing::MountTmpfs;
        MountTmpfs(b + "/a");
        MountTmpfs(b + "/b");
        MountTmpfs(b + "/b/c");
        MountTmpfs(b + "/d");
        MountTmpfs(b + "/b"); // over b, and so over b/c
        if (::mkdir((b + "/b/c").c_str(), 0755) != 0) // the covering b has a folder c
            throw std::runtime_error("cannot make " + b + "/b/c");
        const std::string before = MakeSystemMachineSource()->MountTableText();
        MountTmpfs(b + "/d"); // over d, after the table was read

        // The real machine, but the table of before.
        class EarlierTable final : public MachineSource {
        public:
            explicit EarlierTable(std::string text) : m_text(std::move(text)) {}
            std::string MountTableText() override { return m_text; }
            VolumeSpace QuerySpace(const MountEntry& m) override { return m_real->QuerySpace(m); }
            VolumeLabelAnswer QueryLabel(const MountEntry& m) override { return m_real->QueryLabel(m); }
            bool IsRemovableDevice(const MountEntry& m) override { return m_real->IsRemovableDevice(m); }
            bool IsOpticalDevice(const MountEntry& m) override { return m_real->IsOpticalDevice(m); }
            bool IsFolderMount(const MountEntry& m) override { return m_real->IsFolderMount(m); }
            std::optional<std::uint64_t> MountIdAt(const MountEntry& m) override { return m_real->MountIdAt(m); }

        private:
            std::string m_text;
            std::unique_ptr<MachineSource> m_real = MakeSystemMachineSource();
        };
        auto under = [&](const DriveServices& services) {
            std::string found;
            for (const char letter : services.ListExistingDrives().Letters) {
                const std::string point = services.MountPointOf(letter);
                if (point.rfind(b + "/", 0) == 0)
                    found += point.substr(b.size() + 1) + ",";
            }
            return found;
        };
        const std::string earlier = under(DriveServices(std::make_unique<EarlierTable>(before)));
        const std::string now = under(DriveServices(MakeSystemMachineSource()));
        return earlier + "|" + now;
    });
    if (!run.Ran)
        QSKIP(run.Output.c_str());
    QCOMPARE(QString::fromStdString(run.Output), QString("a,b,|a,b,d,"));
}

void TestDriveMachine::machineFile_data()
{
    // What the services make of a machine file: "C:=/ 5000 ROOT" for each
    // drive, its mount point, total bytes and label.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("drives");
    const QString root = "mount 28 1 254:0 / / rw - ext4 /dev/vda rw\n";
    QTest::newRow("a drive with a label")
        << root + "volume / 5000 2000 4096 label=ROOT\n" << QStringList{"C:=/ 5000 ROOT"};
    QTest::newRow("comments, empty and unknown lines are skipped")
        << "# a machine\n\n" + root + "disk / 1\nvolume / 5000 2000 4096 label=Mit Blanks  \n"
        << QStringList{"C:=/ 5000 Mit Blanks  "};
    QTest::newRow("escaped mount points")
        << root + "mount 40 28 8:17 / /media/USB\\040Stick rw - vfat /dev/sdb1 rw\n"
                  "volume /media/USB\\040Stick 64 32 512 removable label=STICK\n"
        << QStringList{"C:=/ -1 ???", "D:=/media/USB Stick 64 STICK"};
    QTest::newRow("a volume line with an unknown word answers nothing")
        << root + "volume / 5000 2000 4096 fast label=ROOT\n" << QStringList{"C:=/ -1 ???"};
    QTest::newRow("a volume line with a bad number answers nothing")
        << root + "volume / 5x00 2000 4096\n" << QStringList{"C:=/ -1 ???"};
    QTest::newRow("no label, unreadable label")
        << root + "mount 40 28 8:17 / /srv rw - xfs /dev/sdb1 rw\n"
                  "volume / 5000 2000 4096\nvolume /srv 7 1 512 unreadable label=X\n"
        << QStringList{"C:=/ 5000 (ohne)", "D:=/srv 7 ???"};
    QTest::newRow("a mount of a single file")
        << root + "mount 40 28 254:0 /etc/hosts /etc/hosts rw - ext4 /dev/vda rw\n"
                  "volume /etc/hosts 5000 2000 4096 file\n"
        << QStringList{"C:=/ -1 ???"};
    QTest::newRow("a mount its path no longer reaches")
        << root + "mount 40 28 8:17 / /srv rw - xfs /dev/sdb1 rw\nvolume /srv 7 1 512 reached=41\n"
        << QStringList{"C:=/ -1 ???"};
    QTest::newRow("no mounts") << QString("# nothing\n") << QStringList{};
}

void TestDriveMachine::machineFile()
{
    QFETCH(QString, text);
    QFETCH(QStringList, drives);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("machine.txt");
    QVERIFY(volmar::testing::WriteFile(path, text.toUtf8()));
    DriveServices services(MakeMachineSourceFromFile(path.toStdString()));
    QStringList found;
    for (const char letter : services.ListExistingDrives().Letters)
        found << QString("%1:=%2 %3 %4")
                     .arg(QChar(letter))
                     .arg(QString::fromStdString(services.MountPointOf(letter)))
                     .arg(services.GetTotalBytes(letter - 'A' + 1))
                     .arg(QString::fromStdString(services.GetVolumeLabel(letter)));
    QCOMPARE(found, drives);
    // A file that cannot be read is a machine without drives.
    DriveServices none(MakeMachineSourceFromFile(dir.filePath("missing.txt").toStdString()));
    QVERIFY(none.ListExistingDrives().Letters.empty());
}

void TestDriveMachine::hangingMountIsEndedAndReaped()
{
    const volmar::testing::ScratchFolder scratch("volmar-dead");
    const auto run = volmar::testing::RunWithPrivateMounts([&] {
        const std::string b = scratch.Path();
        volmar::testing::MountTmpfs(b + "/live");
        const int fuse = MountDeadFuse(b + "/dead");
        if (fuse < 0)
            return std::string("no FUSE");
        std::string seen;
        auto check = [&](bool ok, const std::string& what) { seen += (ok ? "" : "not ") + what + ","; };

        // The survey gives up on the dead mount after its limit, with a
        // moment's grace for the ending; the live one answers.
        auto start = std::chrono::steady_clock::now();
        {
            DriveServices services(MakeSystemMachineSource(), std::chrono::milliseconds(500));
            check(std::chrono::steady_clock::now() - start < std::chrono::seconds(10), "in time");
            check(!volmar::testing::HasUnreapedChild(), "reaped");
            for (const char letter : services.ListExistingDrives().Letters) {
                const int number = letter - 'A' + 1;
                if (services.MountPointOf(letter) == b + "/dead")
                    check(services.GetTotalBytes(number) == -1 && services.GetVolumeLabel(letter) == "???",
                          "dead");
                if (services.MountPointOf(letter) == b + "/live")
                    check(services.GetTotalBytes(number) == 16 << 20, "live");
            }
        }

        // So does the first look at a scan's root.
        start = std::chrono::steady_clock::now();
        const RootProbe dead = ProbeRoot(b + "/dead", std::chrono::milliseconds(300));
        check(std::chrono::steady_clock::now() - start < std::chrono::seconds(10), "in time");
        check(!volmar::testing::HasUnreapedChild(), "reaped");
        check(!dead.Answered && dead.Error == ETIMEDOUT, "timed out");
        const RootProbe live = ProbeRoot(b + "/live", std::chrono::milliseconds(5000));
        check(live.Answered && live.IsDirectory && live.Error == 0 && live.ClusterSize == 4096, "looked at");
        ::umount2((b + "/dead").c_str(), MNT_DETACH);
        ::close(fuse);
        return seen;
    });
    if (!run.Ran)
        QSKIP(run.Output.c_str());
    if (run.Output == "no FUSE")
        QSKIP("cannot mount a FUSE file system here");
    QCOMPARE(QString::fromStdString(run.Output),
             QString("in time,reaped,dead,live,in time,reaped,timed out,looked at,"));
}

void TestDriveMachine::helperThatStopsReading()
{
    // A helper that ends without reading its question (here: one it does
    // not know) neither ends the program nor keeps it waiting.
    const HelperRun run = RunHelper({"no", "such"}, std::string(8 << 20, 'x'), std::chrono::seconds(60));
    QVERIFY(run.Started);
    QVERIFY(run.Complete);
    QVERIFY(run.Output.empty());
    QVERIFY(!volmar::testing::HasUnreapedChild());
    // A question it cannot read gets no answer.
    const RootProbe garbled = helper::DecodeRootAnswer(RunHelper({"root"}, "xy", std::chrono::seconds(60)).Output)
                                  .value_or(RootProbe{});
    QVERIFY(!garbled.Answered);
}

void TestDriveMachine::processLimitReached()
{
    // No helper can be started: the questions are asked in the program, so
    // the live root drive shows its figures and a readable folder is read.
    const std::string output = WithoutProcesses([] {
        std::string seen;
        const HelperRun run = RunHelper({"root"}, std::string(), std::chrono::milliseconds(1000));
        seen += run.Started ? "started," : "not started,";
        DriveServices services(MakeSystemMachineSource());
        seen += services.GetTotalBytes(3) > 0 && services.GetClusterSize('C') > 0 ? "figures," : "no figures,";
        seen += services.GetVolumeLabel('C') != "???" ? "label," : "no label,";
        const RootProbe probe = ProbeRoot("/tmp");
        seen += probe.Answered && probe.Error == 0 && probe.IsDirectory ? "folder," : "no folder,";
        return seen;
    });
    QCOMPARE(QString::fromStdString(output), QString("not started,figures,label,folder,"));
}

VOLMAR_TEST_MAIN(TestDriveMachine)
#include "test_drive_machine.moc"
