// The drive services on machines of the test's making: the mount table
// parsed by libmount, the kinds, the CD-ROM drive, labels and sizes, and
// volumes that hang or fail. Which mounts are drives: test_drive_rules.cpp;
// the real machine: test_drive_machine.cpp.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <chrono>
#include <map>
#include <memory>

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include "drives/drive_services.h"
#include "tests/test_drives_machine.h"
#include "tests/test_main.h"

using namespace volmar;
using volmar::testing::FakeMachine;
using volmar::testing::FakeMachineState;
using volmar::testing::FakeVolume;
using volmar::testing::MountLine;
using volmar::testing::DriveMap;
using volmar::testing::Machine;
using volmar::testing::RootLine;
using volmar::testing::Volume;

namespace {

// Gives an empty string when the fixture cannot be opened, so a caller has to check for empty text
// before it trusts what it parses.
std::string ReadFixture(const char* name)
{
    QFile file(QStringLiteral(VOLMAR_TEST_DATA "/drives/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::string();
    return file.readAll().toStdString();
}

}  // namespace

// QTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. The cases write a mount table as text, pair mount points with fake
// volumes in a Machine, and let DriveServices survey it. Answers are then read by letter, or for
// the byte sizes by number, where 1 stands for A and so 3 for C.
class TestDriveServices : public QObject {
    Q_OBJECT

private slots:
    void parseThisMachinesFixture();
    void parseEscapesAndBadLines();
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
    // QCOMPARE leaves the slot when it fails, so the fixed indexes 0 and 5 below are reached only
    // with a table long enough for them. They also depend on the order of lines in the fixture.
    QCOMPARE(mounts.size(), std::size_t(19));

    const MountEntry& proc = mounts[0];
    QCOMPARE(QString::fromStdString(proc.MountPoint), QString("/proc"));
    QCOMPARE(QString::fromStdString(proc.FsType), QString("proc"));
    QVERIFY(proc.Pseudo);

    const MountEntry& root = mounts[5];
    QCOMPARE(QString::fromStdString(root.MountPoint), QString("/"));
    QCOMPARE(QString::fromStdString(root.FsType), QString("ext4"));
    QCOMPARE(QString::fromStdString(root.Source), QString("/dev/vda"));
    QCOMPARE(QString::fromStdString(root.Root), QString("/"));
    // Device holds major and minor number packed into one value, so the expected 254:0 has to go
    // through makedev as well.
    QCOMPARE(root.Device, std::uint64_t(makedev(254, 0)));
    QVERIFY(!root.Pseudo);
    QVERIFY(!root.Network);

    // Of all these mounts only "/" is a drive.
    DriveServices services(Machine(text));
    QCOMPARE(DriveMap(services), QStringList{"C:=/"});
}

void TestDriveServices::parseEscapesAndBadLines()
{
    // In a mountinfo table a blank, a tab and a backslash inside a path are written as \040, \011
    // and \134, and the parser has to turn them back. The last line stops after the mount point:
    // it has no separator, no type, no source and not even a newline.
    const std::string text = RootLine() + "this is no mount line\n"
        + MountLine(40, "8:17", "/", "/media/anna/USB Stick", "vfat", "/dev/sdb1")
        + MountLine(41, "0:50", "/", "/mnt/back\\slash\tand tab", "nfs4", "server:/export/home")
        + "42 1 8:18 / /mnt/noend";
    const auto mounts = ParseMountTable(text);
    // Five lines go in and three entries come out: root, the stick and the share. The bad lines
    // are dropped without ending the parse, so the good lines after the first bad one still count
    // and sit at index 1 and 2.
    QCOMPARE(mounts.size(), std::size_t(3));
    QCOMPARE(QString::fromStdString(mounts[1].MountPoint), QString("/media/anna/USB Stick"));
    QCOMPARE(QString::fromStdString(mounts[2].MountPoint), QString("/mnt/back\\slash\tand tab"));
    QVERIFY(mounts[2].Network);
    QCOMPARE(QString::fromStdString(mounts[2].Source), QString("server:/export/home"));

    // Empty input and blank lines are not errors; they simply give no entries.
    QVERIFY(ParseMountTable("").empty());
    QVERIFY(ParseMountTable("\n\n").empty());
}
// The two flags are what the fake volume reports about its device, and kind is the expected
// number: 3 for a local disk, 2 for removable or optical media, 4 for network and RAM drives.
void TestDriveServices::kinds_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("removable");
    QTest::addColumn<bool>("optical");
    QTest::addColumn<int>("kind");

    // Every row mounts at /mnt/drive because kinds() attaches its fake volume to that path; with
    // another path the flags would not reach the drive under test.
    auto line = [](const char* type, const char* source, const char* device = "8:17") {
        return QString::fromStdString(MountLine(70, device, "/", "/mnt/drive", type, source));
    };
    QTest::newRow("ext4 partition") << line("ext4", "/dev/sda2") << false << false << 3;
    // btrfs, zfs and bindfs have major number 0 just like the network mounts below, yet count as
    // local. The major number alone therefore cannot decide the kind.
    QTest::newRow("btrfs") << line("btrfs", "/dev/nvme0n1p3", "0:45") << false << false << 3;
    QTest::newRow("zfs") << line("zfs", "tank/home", "0:46") << false << false << 3;
    // The part after "fuse." matters: bindfs is local with kind 3, while sshfs and rclone further
    // down are remote with kind 4.
    QTest::newRow("local fuse (bindfs)") << line("fuse.bindfs", "bindfs", "0:47") << false << false << 3;
    QTest::newRow("removable disk") << line("vfat", "/dev/sdb1") << true << false << 2;
    // Here only the Optical flag can give the 2, since vfat alone says nothing about the medium.
    // The iso9660 and udf rows are the reverse: no flag is set and the file system type has to be
    // enough.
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
    // RAM drives share the number 4 with the network drives, so a kind of 4 does not prove that a
    // server is involved.
    QTest::newRow("RAM drive tmpfs") << line("tmpfs", "tmpfs", "0:59") << false << false << 4;
    QTest::newRow("RAM drive ramfs") << line("ramfs", "ramfs", "0:60") << false << false << 4;
}

// Runs once for each row of kinds_data(). The map is compared first, so that D is known to be the
// row's mount before its kind is asked for; C has to stay 3 whatever the second drive is.
void TestDriveServices::kinds()
{
    QFETCH(QString, line);
    QFETCH(bool, removable);
    QFETCH(bool, optical);
    QFETCH(int, kind);
    FakeVolume volume = Volume(1000, 100, 512);
    volume.Removable = removable;
    volume.Optical = optical;
    DriveServices services(Machine(RootLine() + line.toStdString(), {{"/mnt/drive", volume}}));
    QCOMPARE(DriveMap(services), (QStringList{"C:=/", "D:=/mnt/drive"}));
    QCOMPARE(int(services.GetDriveKind('D')), kind);
    QCOMPARE(int(services.GetDriveKind('d')), kind);
    QCOMPARE(int(services.GetDriveKind('C')), 3);
    QCOMPARE(int(services.GetDriveKind('E')), 1); // no such drive
}

void TestDriveServices::cdRomDrive()
{
    // No Optical flag is set by hand here, so the disc has to be known by its udf type. The burner
    // below has vfat and needs the flag.
    FakeVolume dvd = Volume(4000000000LL, 0, 2048, "FILME");
    FakeVolume burner = Volume(0, 0, 0);
    burner.Optical = true;
    // The disc stands before /home in the table, yet /home gets D and the disc E: letters do not
    // simply follow the order of the lines.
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
    QVERIFY(info.Present);
    QVERIFY(info.SignatureOk);
    QCOMPARE(info.FirstLetter, 'E');
    // The count covers all three optical mounts, E, F and G, including the image on a loop device,
    // although only E is treated as the CD-ROM drive.
    QCOMPARE(int(info.LetterCount), 3);
    // Only the first optical drive is the CD-ROM drive; the others are
    // removable drives with figures of their own.
    QCOMPARE(int(services.GetDriveKind('F')), 2);
    QCOMPARE(int(services.GetDriveKind('G')), 2);
    // Number 7 is the letter G, so this reads the 100 bytes given to /mnt/iso.
    QCOMPARE(services.GetTotalBytes(7), std::int64_t(100));
}

// The fields are filled with leftovers first. A query that finds no drive has to reset them as
// well as return false, or a caller that reuses its CdRomInfo would see a drive X.
void TestDriveServices::noCdRomDrive()
{
    DriveServices services(Machine(RootLine() + MountLine(81, "8:2", "/", "/home", "ext4", "/dev/sda2")));
    CdRomInfo info;
    info.Present = true;
    info.FirstLetter = 'X';
    info.LetterCount = 9;
    QVERIFY(!services.QueryCdRomDrives(info));
    QVERIFY(!info.Present);
    QCOMPARE(info.FirstLetter, char(0));
    QCOMPARE(int(info.LetterCount), 0);
}

// The state travels as an int because QTest columns need a type known to the meta-type system;
// labels() casts it back.
void TestDriveServices::labels_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    using State = VolumeLabelAnswer::LabelState;
    QTest::newRow("DATA") << int(State::Label) << "DATA" << "DATA";
    QTest::newRow("longer than 12, whole") << int(State::Label) << "SYSTEMDISK1 Sicherung" << "SYSTEMDISK1 Sicherung";
    QTest::newRow("dots stay") << int(State::Label) << "v1.2.disk" << "v1.2.disk";
    QTest::newRow("umlauts") << int(State::Label) << "Bücher" << "Bücher";
    QTest::newRow("no label") << int(State::NoLabel) << "" << "(ohne)";
    QTest::newRow("empty label") << int(State::Label) << "" << "(ohne)";
    QTest::newRow("unreadable") << int(State::Unreadable) << "" << "???";
    QTest::newRow("control characters") << int(State::Label) << "A\nB\tC" << "A?B?C";
    // Each formatting character becomes one question mark, not one for each byte: U+202E takes
    // three bytes in UTF-8 but gives a single "?". The umlaut row shows that other characters
    // beyond ASCII pass unchanged.
    QTest::newRow("bidirectional formatting") << int(State::Label) << QString::fromUtf8("\u202Ertl\u2066X\u200F")
                                              << "?rtl?X?";
}

void TestDriveServices::labels()
{
    QFETCH(int, state);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    FakeVolume volume = Volume(1000, 100, 512);
    volume.Label.State = static_cast<VolumeLabelAnswer::LabelState>(state);
    volume.Label.Label = label.toStdString();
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
    // /srv/unanswered is in the mount table but has no volume here, which is how its size query
    // comes to fail. It still takes the letter E.
    DriveServices services(Machine(table, {{"/", Volume(270553174016LL, 85431894016LL, 4096)},
                                           {"/srv", Volume(4000787030016LL, 1234567890123LL, 65536)}}));
    // Sizes are asked for by number and cluster sizes by letter: 3 and 'C' mean the same drive, as
    // do 4 and 'd'.
    QCOMPARE(services.GetTotalBytes(3), std::int64_t(270553174016LL));
    QCOMPARE(services.GetFreeBytes(3), std::int64_t(85431894016LL));
    QCOMPARE(services.GetClusterSize('C'), std::int64_t(4096));
    QCOMPARE(services.GetTotalBytes(4), std::int64_t(4000787030016LL));
    QCOMPARE(services.GetFreeBytes(4), std::int64_t(1234567890123LL));
    QCOMPARE(services.GetClusterSize('d'), std::int64_t(65536));
    // A volume whose statvfs fails.
    QCOMPARE(services.GetTotalBytes(5), std::int64_t(-1));
    QCOMPARE(services.GetFreeBytes(5), std::int64_t(-1));
    // Failure has two marks: -1 for byte counts, where 0 is a possible size, and 0 for the cluster
    // size. Code that divides by the cluster size has to check for it.
    QCOMPARE(services.GetClusterSize('E'), std::int64_t(0));
    // No such drive.
    for (const int number : {0, 1, 2, 6, 26, 27, -5}) {
        QCOMPARE(services.GetTotalBytes(number), std::int64_t(-1));
        QCOMPARE(services.GetFreeBytes(number), std::int64_t(-1));
    }
    // Letters without a drive give 0, an empty path or a null pointer, so the result of MountOf()
    // has to be checked before use unless the drive is known to exist.
    QCOMPARE(services.GetClusterSize('A'), std::int64_t(0));
    QCOMPARE(QString::fromStdString(services.MountPointOf('Q')), QString());
    QVERIFY(services.MountOf('Q') == nullptr);
    QCOMPARE(QString::fromStdString(services.MountOf('D')->FsType), QString("xfs"));
}

void TestDriveServices::hangingVolumeIsRecordedInvalid()
{
    FakeVolume dead = Volume(1000, 1000, 1024, "NAS");
    dead.Hangs = true;
    const std::string table = RootLine() + MountLine(95, "0:80", "/", "/mnt/nas", "nfs4", "nas:/share")
        + MountLine(96, "8:17", "/", "/mnt/usb", "vfat", "/dev/sdb1");
    FakeVolume usb = Volume(64000000000LL, 1000, 32768, "STICK");
    usb.Removable = true;
    // Checked beforehand so that a child found after the survey can only come from the survey
    // itself.
    QVERIFY(!volmar::testing::HasUnreapedChild());

    QElapsedTimer timer;
    timer.start();
    // The survey runs inside the constructor, so the timer measures it whole. The second argument
    // is the time bound, 300 ms here to keep the test short.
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
    // The kind is still known although the volume never answered, because nfs4 in the mount line
    // is enough to tell it.
    QCOMPARE(int(services.GetDriveKind('D')), 4);

    // The volumes that answered are all there.
    QCOMPARE(services.GetTotalBytes(3), std::int64_t(5000));
    QCOMPARE(QString::fromStdString(services.GetVolumeLabel('C')), QString("ROOT"));
    // The stick comes after the dead share in the table, so its figures show that one stuck volume
    // does not cost the later ones their answers.
    QCOMPARE(services.GetTotalBytes(5), std::int64_t(64000000000LL));
    QCOMPARE(QString::fromStdString(services.GetVolumeLabel('E')), QString("STICK"));
    QCOMPARE(int(services.GetDriveKind('E')), 2);
}

// A volume that throws ends up with the same marks as one that hangs, the exception does not leave
// the constructor, and C keeps its figures.
void TestDriveServices::failingVolumeIsRecordedInvalid()
{
    FakeVolume broken = Volume(1000, 1000, 1024, "X");
    broken.Throws = true;
    DriveServices services(Machine(RootLine() + MountLine(97, "8:17", "/", "/mnt/broken", "ext4", "/dev/sdb1"),
                                   {{"/", Volume(5000, 2000, 4096)}, {"/mnt/broken", broken}}));
    QCOMPARE(services.GetTotalBytes(4), std::int64_t(-1));
    QCOMPARE(services.GetFreeBytes(4), std::int64_t(-1));
    QCOMPARE(QString::fromStdString(services.GetVolumeLabel('D')), QString("???"));
    QCOMPARE(services.GetTotalBytes(3), std::int64_t(5000));
}

// The class has Q_OBJECT in a .cpp, so the moc output has to be included after the class
// declaration.
VOLMAR_TEST_MAIN(TestDriveServices)
#include "test_drive_services.moc"
