// The drive services on machines of the test's making: the mount table
// parsed by libmount, the rules that make drives C: to Z: of the mounts,
// hidden mounts, the kinds, the CD-ROM drive, labels and sizes, and volumes
// that hang or fail. The real machine: test_drive_machine.cpp.

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <map>
#include <memory>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "drives/drive_services.h"
#include "test_drives_machine.h"
#include "tests/test_main.h"

using namespace volmar;
using volmar::testing::FakeMachine;
using volmar::testing::FakeMachineState;
using volmar::testing::FakeVolume;
using volmar::testing::MountLine;
using volmar::testing::Volume;

namespace {

std::string RootLine()
{
    return MountLine(28, "254:0", "/", "/", "ext4", "/dev/vda");
}

// "C:=/", "D:=/home", ... for every drive of the services.
QStringList DriveMap(const DriveServices& services)
{
    QStringList map;
    for (const char letter : services.ListExistingDrives().letters)
        map << QString("%1:=%2").arg(QChar(letter)).arg(QString::fromStdString(services.MountPointOf(letter)));
    return map;
}

std::unique_ptr<FakeMachine> Machine(const std::string& table, std::map<std::string, FakeVolume> volumes = {},
                                     std::shared_ptr<FakeMachineState> state = std::make_shared<FakeMachineState>())
{
    return std::make_unique<FakeMachine>(table, std::move(volumes), std::move(state));
}

std::string ReadFixture(const char* name)
{
    QFile file(QStringLiteral(VOLMAR_TEST_DATA "/drives/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::string();
    return file.readAll().toStdString();
}

}  // namespace

class TestDriveServices : public QObject {
    Q_OBJECT

private slots:
    void parseThisMachinesFixture();
    void parseEscapesAndBadLines();
    void driveRules_data();
    void driveRules();
    void hiddenMountsAreNoDrives_data();
    void hiddenMountsAreNoDrives();
    void automountPointsAreNeverTouched();
    void mountsOfSingleFilesAreNoDrives();
    void kinds_data();
    void kinds();
    void cdRomDrive();
    void noCdRomDrive();
    void labels_data();
    void labels();
    void sizes();
    void hangingVolumeIsRecordedInvalid();
    void failingVolumeIsRecordedInvalid();
};

void TestDriveServices::parseThisMachinesFixture()
{
    const std::string text = ReadFixture("mountinfo_debian12_vm.txt");
    QVERIFY(!text.empty());
    const auto mounts = ParseMountTable(text);
    QCOMPARE(mounts.size(), std::size_t(19));

    const MountEntry& proc = mounts[0];
    QCOMPARE(QString::fromStdString(proc.mountPoint), QString("/proc"));
    QCOMPARE(QString::fromStdString(proc.fsType), QString("proc"));
    QVERIFY(proc.pseudo);

    const MountEntry& root = mounts[5];
    QCOMPARE(QString::fromStdString(root.mountPoint), QString("/"));
    QCOMPARE(QString::fromStdString(root.fsType), QString("ext4"));
    QCOMPARE(QString::fromStdString(root.source), QString("/dev/vda"));
    QCOMPARE(QString::fromStdString(root.root), QString("/"));
    QCOMPARE(root.device, std::uint64_t(makedev(254, 0)));
    QVERIFY(!root.pseudo);
    QVERIFY(!root.network);

    // Of all these mounts only "/" is a drive.
    DriveServices services(Machine(text));
    QCOMPARE(DriveMap(services), QStringList{"C:=/"});
}

void TestDriveServices::parseEscapesAndBadLines()
{
    const std::string text = RootLine() + "this is no mount line\n"
        + MountLine(40, "8:17", "/", "/media/anna/USB Stick", "vfat", "/dev/sdb1")
        + MountLine(41, "0:50", "/", "/mnt/back\\slash\tand tab", "nfs4", "server:/export/home")
        + "42 1 8:18 / /mnt/noend";
    const auto mounts = ParseMountTable(text);
    QCOMPARE(mounts.size(), std::size_t(3));
    QCOMPARE(QString::fromStdString(mounts[1].mountPoint), QString("/media/anna/USB Stick"));
    QCOMPARE(QString::fromStdString(mounts[2].mountPoint), QString("/mnt/back\\slash\tand tab"));
    QVERIFY(mounts[2].network);
    QCOMPARE(QString::fromStdString(mounts[2].source), QString("server:/export/home"));

    QVERIFY(ParseMountTable("").empty());
    QVERIFY(ParseMountTable("\n\n").empty());
}

void TestDriveServices::driveRules_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("drives");

    const std::string root = RootLine();

    QTest::newRow("order of mount points, / first")
        << QString::fromStdString(MountLine(50, "8:33", "/", "/mnt/b", "ext4", "/dev/sdc1")
                                  + MountLine(51, "8:2", "/", "/home", "ext4", "/dev/sda2") + root
                                  + MountLine(52, "8:1", "/", "/boot/efi", "vfat", "/dev/sda1"))
        << QStringList{"C:=/", "D:=/boot/efi", "E:=/home", "F:=/mnt/b"};

    QTest::newRow("a folder's sub-mounts follow it")
        << QString::fromStdString(root + MountLine(50, "8:33", "/", "/mnt/ab", "ext4", "/dev/sdc1")
                                  + MountLine(51, "8:34", "/", "/mnt/a b", "ext4", "/dev/sdc2")
                                  + MountLine(52, "8:35", "/", "/mnt/a/x", "ext4", "/dev/sdc3")
                                  + MountLine(53, "8:36", "/", "/mnt/a", "ext4", "/dev/sdc4"))
        << QStringList{"C:=/", "D:=/mnt/a", "E:=/mnt/a/x", "F:=/mnt/a b", "G:=/mnt/ab"};

    QTest::newRow("escaped blanks")
        << QString::fromStdString(root + MountLine(50, "8:17", "/", "/media/anna/USB Stick", "vfat", "/dev/sdb1"))
        << QStringList{"C:=/", "D:=/media/anna/USB Stick"};

    // A drive whose files another drive of the same device reaches is none:
    // a second mount of the whole, a folder of it bound elsewhere (listed
    // before or after the whole), a folder of "/" bound elsewhere.
    QTest::newRow("second mounts and binds of folders")
        << QString::fromStdString(root + MountLine(52, "8:17", "/photos", "/mnt/photos", "ext4", "/dev/sdb1")
                                  + MountLine(50, "8:17", "/", "/srv/data", "ext4", "/dev/sdb1")
                                  + MountLine(51, "8:17", "/", "/mnt/a-data", "ext4", "/dev/sdb1")
                                  + MountLine(53, "254:0", "/", "/mnt/rootagain", "ext4", "/dev/vda")
                                  + MountLine(54, "254:0", "/var/www", "/srv/www", "ext4", "/dev/vda")
                                  + MountLine(55, "8:18", "/a/b", "/mnt/deep", "ext4", "/dev/sdb2")
                                  + MountLine(56, "8:18", "/a", "/mnt/shallow", "ext4", "/dev/sdb2")
                                  + MountLine(57, "8:18", "/ab", "/mnt/beside", "ext4", "/dev/sdb2"))
        << QStringList{"C:=/", "D:=/mnt/beside", "E:=/mnt/shallow", "F:=/srv/data"};
    QTest::newRow("the same device twice, the first kept")
        << QString::fromStdString(root + MountLine(50, "8:17", "/", "/srv/z", "ext4", "/dev/sdb1")
                                  + MountLine(51, "8:17", "/", "/mnt/a", "ext4", "/dev/sdb1"))
        << QStringList{"C:=/", "D:=/srv/z"};
    // "/" is C: even where a mount earlier in the table shows the same root.
    QTest::newRow("a bind of / listed before it")
        << QString::fromStdString(MountLine(50, "254:0", "/", "/mnt/early", "ext4", "/dev/vda") + root)
        << QStringList{"C:=/"};
    // Fedora's btrfs: "/" and "/home" are subvolumes of one file system.
    const std::string fedora = "28 1 0:33 /root / rw,relatime shared:1 - btrfs /dev/vda3 rw,subvol=/root\n"
        + MountLine(60, "0:33", "/home", "/home", "btrfs", "/dev/vda3", 28)
        + MountLine(61, "0:33", "/home/anna/.snapshots", "/mnt/snapshots", "btrfs", "/dev/vda3");
    QTest::newRow("btrfs subvolumes on their own")
        << QString::fromStdString(fedora) << QStringList{"C:=/", "D:=/home"};
    // With the top level mounted, /home is reached through it; "/" stays C:.
    QTest::newRow("btrfs subvolumes and their top level")
        << QString::fromStdString(fedora + MountLine(62, "0:33", "/", "/mnt/pool", "btrfs", "/dev/vda3"))
        << QStringList{"C:=/", "D:=/mnt/pool"};
    // A container's volume: a host folder whose file system is not mounted
    // in the container otherwise.
    QTest::newRow("volume of a container")
        << QString::fromStdString("500 499 0:40 / / rw,relatime - overlay overlay rw,lowerdir=/l,upperdir=/u\n"
                                  + MountLine(501, "254:1", "/var/lib/volumes/db", "/var/lib/db", "ext4", "/dev/vda1")
                                  + MountLine(502, "254:1", "/var/lib/volumes/db/logs", "/logs", "ext4", "/dev/vda1"))
        << QStringList{"C:=/", "D:=/var/lib/db"};

    QTest::newRow("pseudo and system file systems")
        << QString::fromStdString(
               MountLine(22, "0:21", "/", "/proc", "proc", "proc")
               + MountLine(23, "0:22", "/", "/sys", "sysfs", "sysfs") + root
               + MountLine(24, "0:6", "/", "/dev", "devtmpfs", "udev")
               + MountLine(25, "0:23", "/", "/run", "tmpfs", "tmpfs")
               + MountLine(26, "0:24", "/", "/run/user/1000", "tmpfs", "tmpfs")
               + MountLine(27, "0:25", "/", "/run/user/1000/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse")
               + MountLine(28, "0:26", "/", "/run/lock", "tmpfs", "tmpfs")
               + MountLine(29, "8:17", "/", "/run/media/anna/STICK", "vfat", "/dev/sdb1")
               + MountLine(30, "7:1", "/", "/snap/core22/1033", "squashfs", "/dev/loop1")
               + MountLine(31, "7:2", "/", "/mnt/image", "squashfs", "/dev/loop2")
               + MountLine(32, "0:27", "/", "/proc/sys/fs/binfmt_misc", "autofs", "systemd-1")
               + MountLine(33, "0:28", "/", "/sys/fs/cgroup", "cgroup2", "cgroup2")
               + MountLine(34, "0:29", "/", "/dev/shm", "tmpfs", "tmpfs")
               + MountLine(35, "0:30", "/", "/tmp", "tmpfs", "tmpfs")
               + MountLine(36, "0:31", "/", "/mnt/tracing", "tracefs", "tracefs")
               + MountLine(37, "0:32", "/", "/mnt/hugepages", "hugetlbfs", "hugetlbfs")
               + MountLine(38, "8:18", "/", "/runner", "ext4", "/dev/sdb2")
               + MountLine(39, "8:19", "/", "/sysroot", "ext4", "/dev/sdb3")
               + MountLine(40, "0:33", "/", "/mnt/efi", "efivarfs", "efivarfs"))
        << QStringList{"C:=/", "D:=/run/media/anna/STICK", "E:=/runner", "F:=/sysroot", "G:=/tmp"};

    QTest::newRow("the mount on top of a mount point counts")
        << QString::fromStdString(root + MountLine(50, "8:33", "/", "/mnt/x", "ext4", "/dev/sdc1")
                                  + MountLine(51, "0:60", "/", "/mnt/x", "nfs4", "server:/x"))
        << QStringList{"C:=/", "D:=/mnt/x"};

    QTest::newRow("root of a container")
        << QString::fromStdString("500 499 0:40 / / rw,relatime - overlay overlay rw,lowerdir=/l,upperdir=/u\n"
                                  + MountLine(501, "0:41", "/", "/proc", "proc", "proc"))
        << QStringList{"C:=/"};

    QTest::newRow("no drive at all") << QString::fromStdString(MountLine(22, "0:21", "/", "/proc", "proc", "proc"))
                                     << QStringList{};

    // C: to Z: are 24 letters; the mounts beyond are not listed.
    std::string many = root;
    QStringList expected{"C:=/"};
    for (int i = 0; i < 30; ++i) {
        const std::string point = QString("/mnt/d%1").arg(i, 2, 10, QChar('0')).toStdString();
        many += MountLine(100 + i, "8:" + std::to_string(100 + i), "/", point, "ext4", "/dev/sdx");
        if (i < 23)
            expected << QString("%1:=%2").arg(QChar('D' + i)).arg(QString::fromStdString(point));
    }
    QTest::newRow("more than 24 drives") << QString::fromStdString(many) << expected;
}

void TestDriveServices::driveRules()
{
    QFETCH(QString, table);
    QFETCH(QStringList, drives);
    DriveServices services(Machine(table.toStdString()));
    QCOMPARE(DriveMap(services), drives);
    if (!drives.isEmpty())
        QCOMPARE(services.ListExistingDrives().letters.back(), char('C' + drives.size() - 1));
}

void TestDriveServices::hiddenMountsAreNoDrives_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("reachOther"); // paths that reach another mount
    QTest::addColumn<bool>("kernelTells");        // false: a kernel before 5.8
    QTest::addColumn<QStringList>("drives");

    const std::string root = RootLine();
    const std::string coveredFolder = root + MountLine(50, "8:33", "/", "/mnt/a/x", "ext4", "/dev/sdc1")
        + MountLine(51, "0:60", "/", "/mnt/a", "tmpfs", "tmpfs");
    QTest::newRow("folder above mounted over, by the table")
        << QString::fromStdString(coveredFolder) << QStringList{} << false
        << QStringList{"C:=/", "D:=/mnt/a"};
    QTest::newRow("folder above mounted over, by the mount id")
        << QString::fromStdString(coveredFolder) << QStringList{"/mnt/a/x"} << true
        << QStringList{"C:=/", "D:=/mnt/a"};
    QTest::newRow("the mount id outweighs the order of the table")
        << QString::fromStdString(coveredFolder) << QStringList{} << true
        << QStringList{"C:=/", "D:=/mnt/a", "E:=/mnt/a/x"};
    QTest::newRow("mounted over after the table was read")
        << QString::fromStdString(root + MountLine(50, "8:33", "/", "/srv/x", "ext4", "/dev/sdc1")
                                  + MountLine(51, "8:34", "/", "/srv/y", "ext4", "/dev/sdc2"))
        << QStringList{"/srv/x"} << true << QStringList{"C:=/", "D:=/srv/y"};
    // A mount listed later than the folder mount it lies on (moved there)
    // is not hidden by it.
    QTest::newRow("mount on a folder mount listed before it")
        << QString::fromStdString(root + MountLine(50, "8:33", "/", "/mnt/a/x", "ext4", "/dev/sdc1", 51)
                                  + MountLine(51, "8:34", "/", "/mnt/a", "ext4", "/dev/sdc2", 28))
        << QStringList{} << false << QStringList{"C:=/", "D:=/mnt/a", "E:=/mnt/a/x"};
    QTest::newRow("a later mount over / hides nothing")
        << QString::fromStdString(root + MountLine(50, "8:33", "/", "/home", "ext4", "/dev/sdc1")
                                  + MountLine(51, "8:34", "/", "/", "ext4", "/dev/sdc2"))
        << QStringList{} << false << QStringList{"C:=/", "D:=/home"};
    // The covered first mount of a device is dropped before the second
    // mount elsewhere is looked at as its duplicate, so the device stays.
    const std::string coveredFirst = root + MountLine(50, "8:33", "/", "/mnt/a/sub", "ext4", "/dev/sdc1")
        + MountLine(51, "8:33", "/", "/mnt/b", "ext4", "/dev/sdc1")
        + MountLine(52, "0:60", "/", "/mnt/a", "tmpfs", "tmpfs");
    QTest::newRow("covered first mount, by the table")
        << QString::fromStdString(coveredFirst) << QStringList{} << false
        << QStringList{"C:=/", "D:=/mnt/a", "E:=/mnt/b"};
    QTest::newRow("covered first mount, by the mount id")
        << QString::fromStdString(coveredFirst) << QStringList{"/mnt/a/sub"} << true
        << QStringList{"C:=/", "D:=/mnt/a", "E:=/mnt/b"};
    QTest::newRow("hidden mount leaves its letter to the next")
        << QString::fromStdString(root + MountLine(50, "8:33", "/", "/mnt/a", "ext4", "/dev/sdc1")
                                  + MountLine(51, "8:34", "/", "/mnt/b", "ext4", "/dev/sdc2")
                                  + MountLine(52, "8:35", "/", "/mnt/c", "ext4", "/dev/sdc3"))
        << QStringList{"/mnt/a"} << true << QStringList{"C:=/", "D:=/mnt/b", "E:=/mnt/c"};
}

void TestDriveServices::hiddenMountsAreNoDrives()
{
    QFETCH(QString, table);
    QFETCH(QStringList, reachOther);
    QFETCH(bool, kernelTells);
    QFETCH(QStringList, drives);
    std::map<std::string, FakeVolume> volumes;
    for (const auto& mount : ParseMountTable(table.toStdString())) {
        FakeVolume volume = Volume(1000, 500, 512);
        if (!kernelTells)
            volume.reach = FakeVolume::Reach::Unknown;
        else if (reachOther.contains(QString::fromStdString(mount.mountPoint)))
            volume.reach = FakeVolume::Reach::Other;
        volumes[mount.mountPoint] = volume;
    }
    DriveServices services(Machine(table.toStdString(), volumes));
    QCOMPARE(DriveMap(services), drives);
}

void TestDriveServices::automountPointsAreNeverTouched()
{
    // A systemd automount point that has not been mounted yet: stat'ing it
    // would mount it (or hang on a dead server).
    auto state = std::make_shared<FakeMachineState>();
    const std::string table = RootLine() + MountLine(60, "0:70", "/", "/mnt/nas", "autofs", "systemd-1")
        + MountLine(61, "0:71", "/", "/home/anna/net", "autofs", "/etc/auto.net");
    DriveServices services(Machine(table, {{"/", Volume(1000, 500, 512)}}, state));
    QCOMPARE(DriveMap(services), QStringList{"C:=/"});
    QVERIFY(state->WasQueried("/"));
    QVERIFY(!state->WasQueried("/mnt/nas"));
    QVERIFY(!state->WasQueried("/home/anna/net"));
}

void TestDriveServices::mountsOfSingleFilesAreNoDrives()
{
    // A container: its "/" an overlay, the host's files for name service
    // laid over single files, and one volume.
    FakeVolume file = Volume(1000, 500, 4096);
    file.file = true;
    std::string table = "500 499 0:40 / / rw,relatime - overlay overlay rw,lowerdir=/l,upperdir=/u\n"
        + MountLine(501, "254:1", "/var/lib/docker/containers/1f/resolv.conf", "/etc/resolv.conf", "ext4", "/dev/vda1")
        + MountLine(502, "254:1", "/var/lib/docker/containers/1f/hostname", "/etc/hostname", "ext4", "/dev/vda1")
        + MountLine(503, "254:1", "/var/lib/docker/containers/1f/hosts", "/etc/hosts", "ext4", "/dev/vda1")
        + MountLine(504, "254:1", "/var/lib/docker/volumes/data/_data", "/data", "ext4", "/dev/vda1");
    std::map<std::string, FakeVolume> volumes{
        {"/etc/resolv.conf", file}, {"/etc/hostname", file}, {"/etc/hosts", file}};
    {
        DriveServices services(Machine(table, volumes));
        QCOMPARE(DriveMap(services), (QStringList{"C:=/", "D:=/data"}));
    }

    // Among more mounts than there are letters, the single files leave
    // their letters to the mounts behind them.
    QStringList expected{"C:=/", "D:=/data"};
    for (int i = 0; i < 50; ++i) {
        const std::string point = QString("/mnt/v%1").arg(i, 2, 10, QChar('0')).toStdString();
        table += MountLine(600 + i, "8:" + std::to_string(100 + i), "/", point, "ext4", "/dev/sdx");
        if (i % 2 == 1)
            volumes[point] = file;
        else if (expected.size() < 24)
            expected << QString("%1:=%2").arg(QChar(char('C' + expected.size()))).arg(QString::fromStdString(point));
    }
    {
        DriveServices services(Machine(table, volumes));
        QCOMPARE(DriveMap(services), expected);
        QCOMPARE(services.ListExistingDrives().letters.back(), 'Z');
    }

    // A container host: 70 single files of a partition not mounted as a
    // whole, laid over files in folders that sort before the drives.
    std::string host = RootLine();
    std::map<std::string, FakeVolume> files;
    for (int i = 0; i < 70; ++i) {
        const std::string point = QString("/etc/c%1/resolv.conf").arg(i, 2, 10, QChar('0')).toStdString();
        host += MountLine(700 + i, "254:7", "/containers/" + std::to_string(i) + "/resolv.conf", point, "ext4",
                          "/dev/vdb");
        files[point] = file;
    }
    host += MountLine(800, "0:90", "/", "/tmp", "tmpfs", "tmpfs") + MountLine(801, "8:2", "/", "/home", "ext4", "/dev/sda2")
        + MountLine(802, "8:3", "/", "/srv", "xfs", "/dev/sda3");
    DriveServices services(Machine(host, files));
    QCOMPARE(DriveMap(services), (QStringList{"C:=/", "D:=/home", "E:=/srv", "F:=/tmp"}));
}

void TestDriveServices::kinds_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("removable");
    QTest::addColumn<bool>("optical");
    QTest::addColumn<int>("kind");

    auto line = [](const char* type, const char* source, const char* device = "8:17") {
        return QString::fromStdString(MountLine(70, device, "/", "/mnt/drive", type, source));
    };
    QTest::newRow("ext4 partition") << line("ext4", "/dev/sda2") << false << false << 3;
    QTest::newRow("btrfs") << line("btrfs", "/dev/nvme0n1p3", "0:45") << false << false << 3;
    QTest::newRow("zfs") << line("zfs", "tank/home", "0:46") << false << false << 3;
    QTest::newRow("local fuse (bindfs)") << line("fuse.bindfs", "bindfs", "0:47") << false << false << 3;
    QTest::newRow("removable disk") << line("vfat", "/dev/sdb1") << true << false << 2;
    QTest::newRow("optical by device") << line("vfat", "/dev/sr0", "11:0") << false << true << 2;
    QTest::newRow("iso9660") << line("iso9660", "/dev/sr0", "11:0") << false << false << 2;
    QTest::newRow("udf") << line("udf", "/dev/sr1", "11:1") << false << false << 2;
    QTest::newRow("nfs") << line("nfs", "server:/export", "0:50") << false << false << 4;
    QTest::newRow("nfs4") << line("nfs4", "server:/export", "0:50") << false << false << 4;
    QTest::newRow("cifs") << line("cifs", "//server/share", "0:51") << false << false << 4;
    QTest::newRow("smb3") << line("smb3", "//server/share", "0:51") << false << false << 4;
    QTest::newRow("9p") << line("9p", "hostshare", "0:52") << false << false << 4;
    QTest::newRow("ceph") << line("ceph", "10.0.0.1:/", "0:53") << false << false << 4;
    QTest::newRow("glusterfs") << line("glusterfs", "gl:/vol", "0:54") << false << false << 4;
    QTest::newRow("davfs") << line("davfs", "https://dav.example/", "0:55") << false << false << 4;
    QTest::newRow("sshfs") << line("fuse.sshfs", "anna@host:", "0:56") << false << false << 4;
    QTest::newRow("rclone") << line("fuse.rclone", "remote:", "0:57") << false << false << 4;
    QTest::newRow("virtiofs") << line("virtiofs", "share", "0:58") << false << false << 4;
    QTest::newRow("RAM drive tmpfs") << line("tmpfs", "tmpfs", "0:59") << false << false << 4;
    QTest::newRow("RAM drive ramfs") << line("ramfs", "ramfs", "0:60") << false << false << 4;
}

void TestDriveServices::kinds()
{
    QFETCH(QString, line);
    QFETCH(bool, removable);
    QFETCH(bool, optical);
    QFETCH(int, kind);
    FakeVolume volume = Volume(1000, 100, 512);
    volume.removable = removable;
    volume.optical = optical;
    DriveServices services(Machine(RootLine() + line.toStdString(), {{"/mnt/drive", volume}}));
    QCOMPARE(DriveMap(services), (QStringList{"C:=/", "D:=/mnt/drive"}));
    QCOMPARE(int(services.GetDriveKind('D')), kind);
    QCOMPARE(int(services.GetDriveKind('d')), kind);
    QCOMPARE(int(services.GetDriveKind('C')), 3);
    QCOMPARE(int(services.GetDriveKind('E')), 1); // no such drive
}

void TestDriveServices::cdRomDrive()
{
    FakeVolume dvd = Volume(4000000000LL, 0, 2048, "FILME");
    FakeVolume burner = Volume(0, 0, 0);
    burner.optical = true;
    const std::string table = RootLine() + MountLine(80, "11:0", "/", "/media/anna/FILME", "udf", "/dev/sr0")
        + MountLine(81, "8:2", "/", "/home", "ext4", "/dev/sda2")
        + MountLine(82, "11:1", "/", "/media/anna/zz", "vfat", "/dev/sr1")
        + MountLine(83, "7:3", "/", "/mnt/iso", "iso9660", "/dev/loop3");
    DriveServices services(
        Machine(table, {{"/media/anna/FILME", dvd}, {"/media/anna/zz", burner}, {"/mnt/iso", Volume(100, 0, 2048)}}));
    QCOMPARE(DriveMap(services),
             (QStringList{"C:=/", "D:=/home", "E:=/media/anna/FILME", "F:=/media/anna/zz", "G:=/mnt/iso"}));
    CdRomInfo info;
    QVERIFY(services.QueryCdRomDrives(info));
    QVERIFY(info.present);
    QVERIFY(info.signatureOk);
    QCOMPARE(info.firstLetter, 'E');
    QCOMPARE(int(info.letterCount), 3);
    // Only the first optical drive is the CD-ROM drive; the others are
    // removable drives with figures of their own.
    QCOMPARE(int(services.GetDriveKind('F')), 2);
    QCOMPARE(int(services.GetDriveKind('G')), 2);
    QCOMPARE(services.GetTotalBytes(7), std::int64_t(100));
}

void TestDriveServices::noCdRomDrive()
{
    DriveServices services(Machine(RootLine() + MountLine(81, "8:2", "/", "/home", "ext4", "/dev/sda2")));
    CdRomInfo info;
    info.present = true;
    info.firstLetter = 'X';
    info.letterCount = 9;
    QVERIFY(!services.QueryCdRomDrives(info));
    QVERIFY(!info.present);
    QCOMPARE(info.firstLetter, char(0));
    QCOMPARE(int(info.letterCount), 0);
}

void TestDriveServices::labels_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    using State = VolumeLabelAnswer::State;
    QTest::newRow("DATA") << int(State::Label) << "DATA" << "DATA";
    QTest::newRow("longer than 12, whole") << int(State::Label) << "SYSTEMDISK1 Sicherung" << "SYSTEMDISK1 Sicherung";
    QTest::newRow("dots stay") << int(State::Label) << "v1.2.disk" << "v1.2.disk";
    QTest::newRow("umlauts") << int(State::Label) << "Bücher" << "Bücher";
    QTest::newRow("no label") << int(State::NoLabel) << "" << "(ohne)";
    QTest::newRow("empty label") << int(State::Label) << "" << "(ohne)";
    QTest::newRow("unreadable") << int(State::Unreadable) << "" << "???";
    QTest::newRow("control characters") << int(State::Label) << "A\nB\tC" << "A?B?C";
    QTest::newRow("bidirectional formatting") << int(State::Label) << QString::fromUtf8("\u202Ertl\u2066X\u200F")
                                              << "?rtl?X?";
}

void TestDriveServices::labels()
{
    QFETCH(int, state);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    FakeVolume volume = Volume(1000, 100, 512);
    volume.label.state = static_cast<VolumeLabelAnswer::State>(state);
    volume.label.label = label.toStdString();
    DriveServices services(Machine(RootLine(), {{"/", volume}}));
    QCOMPARE(QString::fromStdString(services.GetVolumeLabel('C')), shown);
    QCOMPARE(QString::fromStdString(services.GetVolumeLabel('c')), shown);
    QCOMPARE(QString::fromStdString(services.GetVolumeLabel('D')), QString("???"));
}

void TestDriveServices::sizes()
{
    // 4 TB and 256 GB: far beyond 32 bits.
    const std::string table = RootLine() + MountLine(90, "8:17", "/", "/srv", "xfs", "/dev/sdb1")
        + MountLine(91, "8:33", "/", "/srv/unanswered", "ext4", "/dev/sdc1");
    DriveServices services(Machine(table, {{"/", Volume(270553174016LL, 85431894016LL, 4096)},
                                           {"/srv", Volume(4000787030016LL, 1234567890123LL, 65536)}}));
    QCOMPARE(services.GetTotalBytes(3), std::int64_t(270553174016LL));
    QCOMPARE(services.GetFreeBytes(3), std::int64_t(85431894016LL));
    QCOMPARE(services.GetClusterSize('C'), std::int64_t(4096));
    QCOMPARE(services.GetTotalBytes(4), std::int64_t(4000787030016LL));
    QCOMPARE(services.GetFreeBytes(4), std::int64_t(1234567890123LL));
    QCOMPARE(services.GetClusterSize('d'), std::int64_t(65536));
    // A volume whose statvfs fails.
    QCOMPARE(services.GetTotalBytes(5), std::int64_t(-1));
    QCOMPARE(services.GetFreeBytes(5), std::int64_t(-1));
    QCOMPARE(services.GetClusterSize('E'), std::int64_t(0));
    // No such drive.
    for (const int number : {0, 1, 2, 6, 26, 27, -5}) {
        QCOMPARE(services.GetTotalBytes(number), std::int64_t(-1));
        QCOMPARE(services.GetFreeBytes(number), std::int64_t(-1));
    }
    QCOMPARE(services.GetClusterSize('A'), std::int64_t(0));
    QCOMPARE(QString::fromStdString(services.MountPointOf('Q')), QString());
    QVERIFY(services.MountOf('Q') == nullptr);
    QCOMPARE(QString::fromStdString(services.MountOf('D')->fsType), QString("xfs"));
}

void TestDriveServices::hangingVolumeIsRecordedInvalid()
{
    FakeVolume dead = Volume(1000, 1000, 1024, "NAS");
    dead.hangs = true;
    const std::string table = RootLine() + MountLine(95, "0:80", "/", "/mnt/nas", "nfs4", "nas:/share")
        + MountLine(96, "8:17", "/", "/mnt/usb", "vfat", "/dev/sdb1");
    FakeVolume usb = Volume(64000000000LL, 1000, 32768, "STICK");
    usb.removable = true;
    QVERIFY(!volmar::testing::HasUnreapedChild());

    QElapsedTimer timer;
    timer.start();
    DriveServices services(Machine(table, {{"/", Volume(5000, 2000, 4096, "ROOT")}, {"/mnt/nas", dead}, {"/mnt/usb", usb}}),
                           std::chrono::milliseconds(300));
    // The query would block for ever; the services gave up after the time
    // bound and went on, and the helper that was stuck has been ended and
    // reaped: no process of the survey is left.
    QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!volmar::testing::HasUnreapedChild());

    QCOMPARE(services.GetTotalBytes(4), std::int64_t(-1));
    QCOMPARE(services.GetFreeBytes(4), std::int64_t(-1));
    QCOMPARE(QString::fromStdString(services.GetVolumeLabel('D')), QString("???"));
    QCOMPARE(services.GetClusterSize('D'), std::int64_t(0));
    QCOMPARE(int(services.GetDriveKind('D')), 4);

    // The volumes that answered are all there.
    QCOMPARE(services.GetTotalBytes(3), std::int64_t(5000));
    QCOMPARE(QString::fromStdString(services.GetVolumeLabel('C')), QString("ROOT"));
    QCOMPARE(services.GetTotalBytes(5), std::int64_t(64000000000LL));
    QCOMPARE(QString::fromStdString(services.GetVolumeLabel('E')), QString("STICK"));
    QCOMPARE(int(services.GetDriveKind('E')), 2);
}

void TestDriveServices::failingVolumeIsRecordedInvalid()
{
    FakeVolume broken = Volume(1000, 1000, 1024, "X");
    broken.throws = true;
    DriveServices services(Machine(RootLine() + MountLine(97, "8:17", "/", "/mnt/broken", "ext4", "/dev/sdb1"),
                                   {{"/", Volume(5000, 2000, 4096)}, {"/mnt/broken", broken}}));
    QCOMPARE(services.GetTotalBytes(4), std::int64_t(-1));
    QCOMPARE(services.GetFreeBytes(4), std::int64_t(-1));
    QCOMPARE(QString::fromStdString(services.GetVolumeLabel('D')), QString("???"));
    QCOMPARE(services.GetTotalBytes(3), std::int64_t(5000));
}

VOLMAR_TEST_MAIN(TestDriveServices)
#include "test_drive_services.moc"
