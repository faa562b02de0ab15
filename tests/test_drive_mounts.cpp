// The drives of real mount tables as servers and laptops have them, made in
// a mount namespace of the test's own: single-file binds by the dozen beside
// a tmpfs, a covered first mount of a device mounted again elsewhere, a bind
// of a subdirectory, btrfs subvolumes with and without their top level, the
// same device twice. Each is surveyed through the real machine (and so the
// helper program) and its rows of the drive tables compared with what the
// test expects. Mounting needs root; elsewhere the cases skip.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

#include "drives/drive_services.h"
#include "drives/drive_tables.h"
#include "drives/inventory.h"
#include "tests/test_drives_machine.h"
#include "tests/test_main.h"

using namespace volmar;
using volmar::testing::MountTmpfs;
using volmar::testing::RunWithPrivateMounts;
using volmar::testing::ScratchFolder;

namespace {

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The rows of the drive tables, as the main window shows them, of the drives
// below `base`, one line each: the page, the mount point below `base` in
// place of the letter, and the other cells. With `cellsToo` false only the
// page and the mount point (for file systems whose free space the kernel
// only estimates).
std::string RowsBelow(const std::string& base, bool cellsToo = true)
{
    DriveServices services(MakeSystemMachineSource());
    DriveInventory inventory;
    BuildDriveInventory(inventory, services);
    std::array<DriveTable, DrivePageCount> tables;
    BuildDriveTables(tables, inventory);
    std::string rows;
    for (int page = 0; page < DrivePageCount; ++page) {
        const DriveTable& table = tables[static_cast<std::size_t>(page)];
        for (int r = 1; r <= table.Count; ++r) {
            const auto row = static_cast<std::size_t>(r);
            const std::string point = services.MountPointOf(table.RowLetter[row]);
            if (point.rfind(base + "/", 0) != 0)
                continue;
            rows += std::string(DrivePageCaption(page)) + ": " + point.substr(base.size() + 1);
            for (int c = 1; cellsToo && c < DriveTableColumns; ++c)
                rows += "|" + Trimmed(table.Cells[row][static_cast<std::size_t>(c)]);
            rows += "\n";
        }
    }
    return rows;
}

void Bind(const std::string& from, const std::string& to)
{
    if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0)
        throw std::runtime_error("cannot bind " + from + " to " + to + ": " + std::strerror(errno));
}

void MakeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make " + path + ": " + std::strerror(errno));
}

void MakeFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot make " + path + ": " + std::strerror(errno));
    ::close(fd);
}

bool Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// An empty 16 MiB tmpfs: its row reads the same on every machine.
const std::string EmptyTmpfs = "|(ohne)|16.777.216|0|0%|16.777.216|100%|4.096";
const std::string Virtual = "Virtuelle Laufwerke: ";

}  // namespace

class TestDriveMounts : public QObject {
    Q_OBJECT

private slots:
    void mountTables_data();
    void mountTables();
    void btrfsSubvolumes();
};

void TestDriveMounts::mountTables_data()
{
    // Each case mounts below the folder it is given and names the rows it
    // expects.
    QTest::addColumn<std::function<void(const std::string&)>>("build");
    QTest::addColumn<QString>("rows");

    // A container host: 70 files of a file system that is not mounted as a
    // whole laid over files in folders that come before the drives, beside
    // a tmpfs and two more drives.
    QTest::newRow("70 single-file binds beside a tmpfs")
        << std::function<void(const std::string&)>([](const std::string& b) {
               MountTmpfs(b + "/source");
               MakeFolder(b + "/a-etc");
               for (int i = 0; i < 70; ++i) {
                   const std::string name = "/f" + std::to_string(100 + i);
                   MakeFile(b + "/source" + name);
                   MakeFile(b + "/a-etc" + name);
                   Bind(b + "/source" + name, b + "/a-etc" + name);
               }
               ::umount2((b + "/source").c_str(), MNT_DETACH);
               MountTmpfs(b + "/t");
               MountTmpfs(b + "/u");
               MountTmpfs(b + "/v");
           })
        << QString::fromStdString(Virtual + "t" + EmptyTmpfs + "\n" + Virtual + "u" + EmptyTmpfs + "\n" + Virtual
                                  + "v" + EmptyTmpfs + "\n");

    // The device's first mount is covered by a tmpfs laid over its folder;
    // it is still reached at its second mount.
    QTest::newRow("covered first mount, second mount elsewhere")
        << std::function<void(const std::string&)>([](const std::string& b) {
               MakeFolder(b + "/a");
               MountTmpfs(b + "/a/sub");
               MakeFolder(b + "/b");
               Bind(b + "/a/sub", b + "/b");
               MountTmpfs(b + "/a", "size=8m");
           })
        << QString::fromStdString(Virtual + "a|(ohne)|8.388.608|0|0%|8.388.608|100%|4.096\n" + Virtual + "b"
                                  + EmptyTmpfs + "\n");

    // A folder of a drive bound elsewhere is read through the drive.
    QTest::newRow("subdirectory bind")
        << std::function<void(const std::string&)>([](const std::string& b) {
               MountTmpfs(b + "/b");
               MakeFolder(b + "/b/data");
               MakeFolder(b + "/c");
               Bind(b + "/b/data", b + "/c");
           })
        << QString::fromStdString(Virtual + "b" + EmptyTmpfs + "\n");

    // Of two mounts of the whole device the first is the drive.
    QTest::newRow("the same device twice")
        << std::function<void(const std::string&)>([](const std::string& b) {
               MountTmpfs(b + "/z-first");
               MakeFolder(b + "/a-second");
               Bind(b + "/z-first", b + "/a-second");
           })
        << QString::fromStdString(Virtual + "z-first" + EmptyTmpfs + "\n");

    // Nothing of the sort: the rows are those of every mount.
    QTest::newRow("plain mounts")
        << std::function<void(const std::string&)>([](const std::string& b) {
               MountTmpfs(b + "/p");
               MountTmpfs(b + "/p/q");
           })
        << QString::fromStdString(Virtual + "p" + EmptyTmpfs + "\n" + Virtual + "p/q" + EmptyTmpfs + "\n");
}

void TestDriveMounts::mountTables()
{
    QFETCH(std::function<void(const std::string&)>, build);
    QFETCH(QString, rows);
    const ScratchFolder scratch("volmar-mounts");
    const auto run = RunWithPrivateMounts([&] {
        build(scratch.Path());
        return RowsBelow(scratch.Path());
    });
    if (!run.Ran)
        QSKIP(run.Output.c_str());
    QCOMPARE(QString::fromStdString(run.Output), rows);
}

void TestDriveMounts::btrfsSubvolumes()
{
    if (::geteuid() != 0)
        QSKIP("needs root to mount a btrfs image on a loop device");
    if (QStandardPaths::findExecutable("mkfs.btrfs").isEmpty()
        && QStandardPaths::findExecutable("mkfs.btrfs", {"/usr/sbin", "/sbin"}).isEmpty())
        QSKIP("needs mkfs.btrfs (btrfs-progs)");
    const ScratchFolder scratch("volmar-btrfs");
    const std::string image = scratch.Path() + "/pool.img";
    {
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QVERIFY(::ftruncate(fd, 128 << 20) == 0);
        ::close(fd);
    }
    QVERIFY(Run("mkfs.btrfs", {"-q", "-f", QString::fromStdString(image)}));
    QProcess losetup;
    losetup.start("losetup", {"--find", "--show", QString::fromStdString(image)});
    if (!losetup.waitForFinished(60000) || losetup.exitCode() != 0)
        QSKIP("no loop device here");
    const std::string device = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed().toStdString();
    const auto run = RunWithPrivateMounts([&] {
        const std::string b = scratch.Path();
        auto mountPool = [&](const std::string& options, const std::string& where) {
            MakeFolder(b + "/" + where);
            if (::mount(device.c_str(), (b + "/" + where).c_str(), "btrfs", 0, options.c_str()) != 0)
                throw std::runtime_error("cannot mount " + where + ": " + std::strerror(errno));
        };
        mountPool("", "setup");
        for (const char* subvolume : {"root", "home"})
            if (!Run("btrfs", {"-q", "subvolume", "create", QString::fromStdString(b + "/setup/" + subvolume)}))
                throw std::runtime_error("cannot make a btrfs subvolume");
        ::umount2((b + "/setup").c_str(), 0);
        // Fedora's way: each subvolume mounted on its own.
        mountPool("subvol=/root", "root");
        mountPool("subvol=/home", "root/home");
        const std::string own = RowsBelow(b, false);
        // With the top level that holds them mounted too, it is the drive.
        mountPool("subvolid=5", "top");
        return own + "|" + RowsBelow(b, false);
    });
    Run("losetup", {"-d", QString::fromStdString(device)});
    if (!run.Ran)
        QSKIP(run.Output.c_str());
    const QString standard = QString::fromUtf8(DrivePageCaption(0)) + ": ";
    QCOMPARE(QString::fromStdString(run.Output),
             standard + "root\n" + standard + "root/home\n|" + standard + "top\n");
}

VOLMAR_TEST_MAIN(TestDriveMounts)
#include "test_drive_mounts.moc"
