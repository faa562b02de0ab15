// The drive tables as the text report prints them: a fixed machine compared
// line for line with the text it must give, and the report program itself
// run on this machine.

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "drives/drive_tables.h"
#include "drives/inventory.h"
#include "report/drive_report.h"
#include "tests/test_drives_machine.h"
#include "tests/test_main.h"
#include "tests/test_support.h"

using namespace volmar;

namespace {

void Add(DriveInventory& inventory, std::uint8_t kind, std::uint16_t type, char letter, const std::string& label,
         std::int64_t total, std::int64_t free, std::int64_t cluster)
{
    inventory.Count = static_cast<std::uint8_t>(inventory.Count + 1);
    DriveRecord& drive = inventory.Entries[inventory.Count];
    drive.Kind = kind;
    drive.DriveType = type;
    drive.Letter = letter;
    drive.Label = label;
    drive.HasLabel = label != "(ohne)" && label != "???";
    drive.TotalBytes = total;
    drive.FreeBytes = free;
    drive.UsedBytes = total - free;
    drive.ClusterSize = cluster;
}

QString ReadFixture(const char* name)
{
    QFile file(QStringLiteral(VOLMAR_TEST_DATA "/drives/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// How the hanging volume of reportEndsWhileAMountHangs hangs.
enum class Hang { MachineFile, FuseNeverStarted, FuseTakesRequests };

// A FUSE server that answers the kernel's first request (INIT) and then
// takes every request and never answers it, until it is ended.
[[noreturn]] void TakeFuseRequestsForEver(int fuse)
{
    std::vector<char> request(1 << 20);
    struct InHeader {
        std::uint32_t len, opcode;
        std::uint64_t unique, nodeid;
        std::uint32_t uid, gid, pid, padding;
    };
    struct OutHeader {
        std::uint32_t len;
        std::int32_t error;
        std::uint64_t unique;
    };
    struct InitOut {
        std::uint32_t major, minor, maxReadahead, flags;
        std::uint16_t maxBackground, congestionThreshold;
        std::uint32_t maxWrite, timeGran;
        std::uint16_t maxPages, mapAlignment;
        std::uint32_t flags2;
        std::uint32_t unused[7];
    };
    for (bool initialised = false;;) {
        const ssize_t n = ::read(fuse, request.data(), request.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < static_cast<ssize_t>(sizeof(InHeader)))
            ::_exit(0);
        if (initialised)
            continue; // taken, never answered
        InHeader in;
        std::memcpy(&in, request.data(), sizeof in);
        InitOut init{};
        init.major = 7;
        init.minor = 31;
        init.maxBackground = 16;
        init.congestionThreshold = 12;
        init.maxWrite = 131072;
        init.timeGran = 1;
        init.maxPages = 32;
        OutHeader out{static_cast<std::uint32_t>(sizeof(OutHeader) + sizeof init), 0, in.unique};
        char reply[sizeof out + sizeof init];
        std::memcpy(reply, &out, sizeof out);
        std::memcpy(reply + sizeof out, &init, sizeof init);
        if (::write(fuse, reply, sizeof reply) != static_cast<ssize_t>(sizeof reply))
            ::_exit(1);
        initialised = true;
    }
}

// Mounts a FUSE file system at `folder` whose server, a child process,
// never answers (or, with `takesRequests`, takes each request and never
// answers it). Gives the server's process id, or 0 and `why`.
pid_t MountHangingFuse(const std::string& folder, bool takesRequests, std::string& why)
{
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) {
        why = "no /dev/fuse";
        return 0;
    }
    const std::string options = "fd=" + std::to_string(fuse) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("volmarhang", folder.c_str(), "fuse.volmarhang", 0, options.c_str()) != 0) {
        why = std::string("cannot mount FUSE: ") + std::strerror(errno);
        ::close(fuse);
        return 0;
    }
    const pid_t server = ::fork();
    if (server == 0) {
        if (takesRequests)
            TakeFuseRequestsForEver(fuse);
        for (;;)
            ::pause();
    }
    ::close(fuse); // only the server holds the connection
    return server;
}

#ifdef VOLMAR_REPORT_PROGRAM
// Runs the report program with `arguments` on the real machine, or on
// `machineFile` when it is not empty, and gives its exit code (-1 when it had to be ended after
// `limit`) and what it printed.
std::pair<int, std::string> RunReport(const std::string& machineFile, std::chrono::seconds limit,
                                      const std::vector<std::string>& arguments = {})
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {-2, "no pipe"};
    const pid_t report = ::fork();
    if (report == 0) {
        ::dup2(out[1], 1);
        if (!machineFile.empty())
            ::setenv("VOLMAR_MACHINE_FILE", machineFile.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(VOLMAR_REPORT_PROGRAM)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(VOLMAR_REPORT_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string printed;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int code = -1;
    for (;;) {
        pollfd poller{out[0], POLLIN, 0};
        if (::poll(&poller, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n > 0)
                printed.append(buffer, static_cast<std::size_t>(n));
        }
        int status = 0;
        if (::waitpid(report, &status, WNOHANG) == report) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -3;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(report, SIGKILL);
            ::waitpid(report, nullptr, 0);
            break;
        }
    }
    for (char buffer[4096]; ;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        printed.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    return {code, printed};
}
#endif

QString Print(const DriveInventory& inventory)
{
    std::array<DriveTable, DrivePageCount> tables;
    BuildDriveTables(tables, inventory);
    std::ostringstream out;
    PrintDriveTables(out, tables);
    return QString::fromStdString(out.str());
}

}  // namespace

class TestDriveReport : public QObject {
    Q_OBJECT

private slots:
    void fixtureMachine();
    void machineWithoutDrives();
    void mountTableKeepsOneLinePerDrive();
    void reportProgram();
    void reportOfAMachineFile();
    void reportOfTheLargestSparseFile();
    void reportEndsWhileAMountHangs_data();
    void reportEndsWhileAMountHangs();
};

void TestDriveReport::fixtureMachine()
{
    DriveInventory inventory;
    Add(inventory, 1, 3, 'C', "DATA", 200000000, 50000000, 8192);
    Add(inventory, 1, 3, 'D', "(ohne)", 2000398934016LL, 1234567890123LL, 4096);
    Add(inventory, 3, 2, 'E', " ** CDROM **", 0, 0, 0);
    Add(inventory, 1, 4, 'F', "???", -1, -1, 0);
    Add(inventory, 1, 4, 'G', "(ohne)", 8000000000LL, 7999000000LL, 4096);
    Add(inventory, 1, 2, 'H', "Bücher", 31000000000LL, 1000000000LL, 32768);
    Add(inventory, 1, 0, 'I', "NOPAGE", 1000, 500, 512);

    const QString expected = ReadFixture("drive_report_expected.txt");
    QVERIFY(!expected.isEmpty());
    const QString printed = Print(inventory);
    // Line by line first, so that a difference names its line.
    const QStringList want = expected.split('\n');
    const QStringList got = printed.split('\n');
    for (int i = 0; i < qMin(want.size(), got.size()); ++i)
        QCOMPARE(got[i], want[i]);
    QCOMPARE(printed, expected);
}

void TestDriveReport::machineWithoutDrives()
{
    const QString printed = Print(DriveInventory{});
    const QString header = " Lw   Bezeichnung    Gesamtgröße    Belegt sind  in %    Frei sind    in %  Clustergröße \n";
    QCOMPARE(printed, "Standard Laufwerke\n" + header + "Virtuelle Laufwerke\n" + header + "Entnehmbare Medien\n"
                          + header);
}

void TestDriveReport::mountTableKeepsOneLinePerDrive()
{
    // A mount point may hold any byte but "/" and NUL; the table stays one
    // line per drive, its columns counted in characters.
    std::ostringstream out;
    PrintMountTable(out, {{'C', "/", "ext4", "/dev/sda1"},
                          {'D', "/media/Neu\nPlatte", "vfat", "/dev/sdb1"},
                          {'E', "/mnt/\xFF\xFEü", "fuse.sshfs", "anna@server:/srv"}});
    QCOMPARE(QString::fromStdString(out.str()),
             QString("Einhängepunkte\n"
                     " Lw  Einhängepunkt      Dateisystem  Gerät\n"
                     " C:  /                  ext4         /dev/sda1\n"
                     " D:  /media/Neu\uFFFDPlatte  vfat         /dev/sdb1\n"
                     " E:  /mnt/\uFFFD\uFFFDü           fuse.sshfs   anna@server:/srv\n"));
}

void TestDriveReport::reportProgram()
{
#ifndef VOLMAR_REPORT_PROGRAM
    QSKIP("the report program is not part of this build");
#else
    QProcess report;
    report.start(QStringLiteral(VOLMAR_REPORT_PROGRAM), {});
    QVERIFY(report.waitForFinished(60000));
    QCOMPARE(report.exitStatus(), QProcess::NormalExit);
    QCOMPARE(report.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(report.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 7);
    QCOMPARE(lines[0], QString("Standard Laufwerke"));
    QVERIFY(lines[1].startsWith(" Lw   Bezeichnung "));
    // "/" is C:, a fixed drive on the first page (or a virtual one, for a
    // container's RAM root).
    QVERIFY(lines.contains("Virtuelle Laufwerke"));
    QVERIFY(lines.contains("Entnehmbare Medien"));
    bool rootRow = false;
    for (const QString& line : lines)
        rootRow = rootRow || line.startsWith(" C: ");
    QVERIFY(rootRow);
#endif
}

void TestDriveReport::reportOfAMachineFile()
{
#ifndef VOLMAR_REPORT_PROGRAM
    QSKIP("the report program is not part of this build");
#else
    // The machine of a file: the tables show its drives, not the host's.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("machine.txt");
    QVERIFY(volmar::testing::WriteFile(path,
                             "# two drives of 99 TB and a RAM drive\n"
                             "mount 28 1 254:0 / / rw - ext4 /dev/vda rw\n"
                             "mount 40 28 8:17 / /srv/Gro\\303\\237e\\040Platte rw - xfs /dev/sdb1 rw\n"
                             "mount 41 28 0:50 / /tmp rw - tmpfs tmpfs rw\n"
                             "volume / 99000000000000 12345678901234 4096 label=SYSTEM\n"
                             "volume /srv/Gro\\303\\237e\\040Platte 99999999999999 1 65536 "
                             "label=Ein Etikett mit zweiunddreißig Z\n"
                             "volume /tmp 8000000000 7999000000 4096\n"));
    QProcess report;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VOLMAR_MACHINE_FILE", path);
    report.setProcessEnvironment(env);
    report.start(QStringLiteral(VOLMAR_REPORT_PROGRAM), {});
    QVERIFY(report.waitForFinished(60000));
    QCOMPARE(report.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(report.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 14);
    QCOMPARE(lines[2], QString(" C:                             SYSTEM 99.000.000.000.000 86.654.321.098.766  87%  "
                               "12.345.678.901.234  12%         4.096 "));
    QCOMPARE(lines[3], QString(" D:   Ein Etikett mit zweiunddreißig Z 99.999.999.999.999 99.999.999.999.998  99%  "
                               "                 1   0%        65.536 "));
    QCOMPARE(lines[4], QString("Virtuelle Laufwerke"));
    QVERIFY(lines[6].startsWith(" E: "));
    QCOMPARE(lines[7], QString("Entnehmbare Medien"));
    // After the tables: where each letter lies, as df and findmnt say it.
    QCOMPARE(lines.mid(9), (QStringList{"Einhängepunkte",
                                        " Lw  Einhängepunkt      Dateisystem  Gerät",
                                        " C:  /                  ext4         /dev/vda",
                                        " D:  /srv/Große Platte  xfs          /dev/sdb1",
                                        " E:  /tmp               tmpfs        tmpfs"}));
#endif
}

void TestDriveReport::reportOfTheLargestSparseFile()
{
#ifndef VOLMAR_REPORT_PROGRAM
    QSKIP("the report program is not part of this build");
#else
    // A file of the largest size on a tmpfs of the test's own: its size
    // rounded to clusters must not wrap to a negative figure (nor stop the
    // sanitizer build with a signed overflow).
    const volmar::testing::ScratchFolder scratch("volmar-sparse");
    const auto run = volmar::testing::RunWithPrivateMounts([&]() -> std::string {
        const std::string point = scratch.Path() + "/drive";
        volmar::testing::MountTmpfs(point, "size=4m");
        const int fd = ::open((point + "/riesig").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0 || ::ftruncate(fd, std::numeric_limits<off_t>::max()) != 0)
            throw std::runtime_error("cannot make the sparse file");
        ::close(fd);
        auto [code, output] = RunReport({}, std::chrono::seconds(60), {"--tree", point, "--figures"});
        return "code=" + std::to_string(code) + "\n" + output;
    });
    if (!run.Ran)
        QSKIP(run.Output.c_str());
    const QString output = QString::fromStdString(run.Output);
    QVERIFY2(output.startsWith("code=0\n"), qPrintable(output));
    QVERIFY2(!output.contains("-9"), qPrintable(output));
    // Bytes as stored and as occupied: both the largest 64-bit size (as
    // the floating-point sums of the tree figures hold it).
    for (const char* label : {"Bytes aktuell: ", "Tatsächliche Bytes: ", "Bytes gesamt: "})
        QVERIFY2(output.contains(QString::fromUtf8(label) + "9.223.372.036.854.775.80"), qPrintable(output));
#endif
}

void TestDriveReport::reportEndsWhileAMountHangs_data()
{
    QTest::addColumn<int>("hang");
    QTest::newRow("a volume of a machine file that never answers") << int(Hang::MachineFile);
    QTest::newRow("a FUSE mount whose server never starts") << int(Hang::FuseNeverStarted);
    QTest::newRow("a FUSE server that takes requests and never answers") << int(Hang::FuseTakesRequests);
}

void TestDriveReport::reportEndsWhileAMountHangs()
{
#ifndef VOLMAR_REPORT_PROGRAM
    QSKIP("the report program is not part of this build");
#else
    QFETCH(int, hang);
    // The report is asked, the survey gives up on the hanging volume after
    // its time bound, and the program ends as soon as it has printed. The
    // mount stays hung all the while; the test ends the program itself if
    // it stays. A FUSE server that has taken a request and never answers
    // holds the asking thread in an uninterruptible wait of the kernel, which
    // not even SIGKILL ends: a program with such a thread can never exit.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string folder = dir.path().toStdString();
    auto ask = [&]() -> std::string {
        std::string machineFile;
        pid_t server = 0;
        if (hang != int(Hang::MachineFile)) {
            std::string why;
            server = MountHangingFuse(folder, hang == int(Hang::FuseTakesRequests), why);
            if (server <= 0)
                return "SKIP " + why;
        } else {
            machineFile = folder + "/machine.txt";
            std::ofstream(machineFile) << "mount 28 1 254:0 / / rw - ext4 /dev/vda rw\n"
                                          "mount 40 28 0:60 / /mnt/nas rw - nfs4 nas:/share rw\n"
                                          "volume / 5000 2000 4096 label=ROOT\n"
                                          "volume /mnt/nas 1000 1000 1024 hang label=NAS\n";
        }
        const auto started = std::chrono::steady_clock::now();
        auto [code, output] = RunReport(machineFile, std::chrono::seconds(30));
        const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - started).count() / 1000.0;
        if (server > 0) {
            // Ending the server aborts the connection and frees what waits.
            ::kill(server, SIGKILL);
            ::waitpid(server, nullptr, 0);
            ::umount2(folder.c_str(), MNT_DETACH);
        }
        return "code=" + std::to_string(code) + " seconds=" + std::to_string(seconds) + "\n" + output;
    };
    // The machine file needs no mounts of the test's own, and so no root.
    volmar::testing::PrivateRun run;
    if (hang == int(Hang::MachineFile))
        run = {true, ask()};
    else
        run = volmar::testing::RunWithPrivateMounts(ask);
    if (!run.Ran || run.Output.rfind("SKIP", 0) == 0)
        QSKIP(run.Output.c_str());
    const QString output = QString::fromStdString(run.Output);
    const QString status = output.section('\n', 0, 0);
    QVERIFY2(status.startsWith("code=0 "), qPrintable(output));
    // 3 seconds of the survey's time bound and the start of the program;
    // a program held by its stuck query never ends (code -1 after 30 s).
    QVERIFY2(status.section("seconds=", 1).toDouble() < 20.0, qPrintable(status));
    QVERIFY2(output.contains("???"), qPrintable(output));
#endif
}

VOLMAR_TEST_MAIN(TestDriveReport)
#include "test_drive_report.moc"
