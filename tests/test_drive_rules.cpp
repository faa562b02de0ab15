// Which mounts of a mount table are drives C: to Z:, on machines of the
// test's making: the order of the letters, system mounts, mounts hidden by
// later ones (by the kernel's answer and by the table alone), mounts of
// single files, second mounts and binds of folders of one device, btrfs
// subvolumes, and that the 24 letters go to what is left after all that.
// The same on real mounts: test_drive_mounts.cpp.

#include <map>
#include <memory>
#include <string>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include "drives/drive_services.h"
#include "tests/test_drives_machine.h"
#include "tests/test_main.h"

using namespace volmar;
using volmar::testing::DriveMap;
using volmar::testing::FakeMachineState;
using volmar::testing::FakeVolume;
using volmar::testing::Machine;
using volmar::testing::MountLine;
using volmar::testing::RootLine;
using volmar::testing::Volume;

class TestDriveRules : public QObject {
    Q_OBJECT

private slots:
    void driveRules_data();
    void driveRules();
    void hiddenMountsAreNoDrives_data();
    void hiddenMountsAreNoDrives();
    void automountPointsAreNeverTouched();
    void mountsOfSingleFilesAreNoDrives();
};

void TestDriveRules::driveRules_data()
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

void TestDriveRules::driveRules()
{
    QFETCH(QString, table);
    QFETCH(QStringList, drives);
    DriveServices services(Machine(table.toStdString()));
    QCOMPARE(DriveMap(services), drives);
    if (!drives.isEmpty())
        QCOMPARE(services.ListExistingDrives().Letters.back(), char('C' + drives.size() - 1));
}

void TestDriveRules::hiddenMountsAreNoDrives_data()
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

void TestDriveRules::hiddenMountsAreNoDrives()
{
    QFETCH(QString, table);
    QFETCH(QStringList, reachOther);
    QFETCH(bool, kernelTells);
    QFETCH(QStringList, drives);
    std::map<std::string, FakeVolume> volumes;
    for (const auto& mount : ParseMountTable(table.toStdString())) {
        FakeVolume volume = Volume(1000, 500, 512);
        if (!kernelTells)
            volume.Reaches = FakeVolume::Reach::Unknown;
        else if (reachOther.contains(QString::fromStdString(mount.MountPoint)))
            volume.Reaches = FakeVolume::Reach::Other;
        volumes[mount.MountPoint] = volume;
    }
    DriveServices services(Machine(table.toStdString(), volumes));
    QCOMPARE(DriveMap(services), drives);
}

void TestDriveRules::automountPointsAreNeverTouched()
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

void TestDriveRules::mountsOfSingleFilesAreNoDrives()
{
    // A container: its "/" an overlay, the host's files for name service
    // laid over single files, and one volume.
    FakeVolume file = Volume(1000, 500, 4096);
    file.File = true;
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
        QCOMPARE(services.ListExistingDrives().Letters.back(), 'Z');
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

VOLMAR_TEST_MAIN(TestDriveRules)
#include "test_drive_rules.moc"
