// The drive inventory: the worked machines of the inventory rules (with
// drives A: and B:, which only a machine of questions answered by hand can
// have), and whole machines seen through the drive services.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QTest>

#include "drives/drive_services.h"
#include "drives/drive_tables.h"
#include "drives/format.h"
#include "drives/inventory.h"
#include "tests/test_drives_machine.h"
#include "tests/test_main.h"

using namespace volmar;
using volmar::testing::FakeMachine;
using volmar::testing::FakeVolume;
using volmar::testing::MountLine;
using volmar::testing::Volume;

namespace {

// A machine described drive by drive, that counts the questions it is asked.
class HandMadeQueries final : public DriveQueries {
public:
    // A drive with nothing but its letter set still answers: fixed, without a label, figures of
    // -1, no cluster size. The tests fill it with braces in the order of the fields, so moving a
    // field changes the meaning of the machines below.
    struct Drive {
        std::uint16_t Kind = DriveKindFixed;
        std::string Label = "(ohne)";
        std::int64_t Total = -1;
        std::int64_t Free = -1;
        std::int64_t Cluster = 0;
    };

    std::map<char, Drive> Drives;
    CdRomInfo CdRom;
    mutable std::map<char, int> Questions; // per letter, all queries but the two lists

    DriveList ListExistingDrives() const override
    {
        DriveList list;
        for (const auto& [letter, drive] : Drives)
            list.Letters.push_back(letter);
        return list;
    }
    bool QueryCdRomDrives(CdRomInfo& info) const override
    {
        info = CdRom;
        return info.Present;
    }
    std::uint16_t GetDriveKind(char letter) const override
    {
        const Drive* drive = Ask(letter);
        return drive ? drive->Kind : 1;
    }
    std::string GetVolumeLabel(char letter) const override
    {
        const Drive* drive = Ask(letter);
        return drive ? drive->Label : "???";
    }
    // Sizes are asked by number, with 1 for A:, and the letter is worked out so that all questions
    // about a drive land on one count: number 3 gives 'A' + 3 - 1, which is 'C'.
    std::int64_t GetTotalBytes(int number) const override
    {
        const Drive* drive = Ask(static_cast<char>('A' + number - 1));
        return drive ? drive->Total : -1;
    }
    std::int64_t GetFreeBytes(int number) const override
    {
        const Drive* drive = Ask(static_cast<char>('A' + number - 1));
        return drive ? drive->Free : -1;
    }
    std::int64_t GetClusterSize(char letter) const override
    {
        const Drive* drive = Ask(letter);
        return drive ? drive->Cluster : 0;
    }
    // Answered from the map without Ask, so the count does not move. floppiesDataAndCdRom relies
    // on this: D: must show no questions and yet have the mount point /drive/D.
    std::string MountPointOf(char letter) const override
    {
        return Drives.count(letter) ? std::string("/drive/") + letter : std::string();
    }

private:
    // Counts first and looks up second, so a question about a letter without a drive is counted
    // too. Null means no such drive, and the callers then give their fallback answer.
    const Drive* Ask(char letter) const
    {
        ++Questions[letter];
        const auto it = Drives.find(letter);
        return it == Drives.end() ? nullptr : &it->second;
    }
};

HandMadeQueries::Drive Data()
{
    return {DriveKindFixed, "DATA", 200000000, 50000000, 8192};
}

QString Text(const std::string& s)
{
    return QString::fromStdString(s);
}

}  // namespace

// Qt Test runs the private slots as tests, and one with a _data partner once for each row. The
// tests build their own machine and inventory, so their order does not matter; realMachine alone
// fills the inventory that TheDriveInventory returns.
class TestInventory : public QObject {
    Q_OBJECT

private slots:
    void floppiesDataAndCdRom();
    void lettersOfTheEntries_data();
    void lettersOfTheEntries();
    void labelsAndUnreadableDrives();
    void everyLetterFromCToZ();
    void secondCdRomLetterIsSurveyed();
    void rebuildClearsTheInventory();
    void usedBytesSaturate_data();
    void usedBytesSaturate();
    void largestSparseFileOnARealDrive();
    void wholeMachineThroughTheServices();
    void realMachine();
};

void TestInventory::floppiesDataAndCdRom()
{
    HandMadeQueries machine;
    // A: is on the machine just to be left out; a survey that took it in would raise the count and
    // shift C: to entry 2.
    machine.Drives['A'] = {DriveKindRemovable, "???", -1, -1, 512};
    machine.Drives['C'] = Data();
    machine.Drives['D'] = {4, "SHOULDNOTBEASKED", 1, 1, 1};
    machine.CdRom = {true, 'D', 1, true};

    DriveInventory inventory;
    BuildDriveInventory(inventory, machine);
    QCOMPARE(int(inventory.Count), 2);

    const DriveRecord& c = inventory.Entries[1];
    QCOMPARE(c.Letter, 'C');
    QCOMPARE(int(c.Kind), 1);
    QCOMPARE(int(c.DriveType), 3);
    QCOMPARE(Text(c.Label), QString("DATA"));
    QVERIFY(c.HasLabel);
    QCOMPARE(c.TotalBytes, std::int64_t(200000000));
    QCOMPARE(c.FreeBytes, std::int64_t(50000000));
    QCOMPARE(c.UsedBytes, std::int64_t(150000000));
    QCOMPARE(c.ClusterSize, std::int64_t(8192));
    QCOMPARE(Text(c.MountPoint), QString("/drive/C"));

    // A CD-ROM drive gets a fixed record: Kind 3 where surveyed drives have 1, type 2, a set label
    // and zeros for the figures. Only the letter and the mount point are its own.
    const DriveRecord& d = inventory.Entries[2];
    QCOMPARE(d.Letter, 'D');
    QCOMPARE(int(d.Kind), 3);
    QCOMPARE(int(d.DriveType), 2);
    QCOMPARE(Text(d.Label), QString(" ** CDROM **"));
    QCOMPARE(d.Label.size(), std::size_t(12));
    QVERIFY(d.HasLabel);
    QCOMPARE(d.TotalBytes, std::int64_t(0));
    QCOMPARE(d.FreeBytes, std::int64_t(0));
    QCOMPARE(d.UsedBytes, std::int64_t(0));
    QCOMPARE(d.ClusterSize, std::int64_t(0));
    QCOMPARE(Text(d.MountPoint), QString("/drive/D"));

    // A: is never surveyed; the CD-ROM drive is asked nothing; C: is asked
    // each of its five questions once.
    QCOMPARE(machine.Questions['A'], 0);
    QCOMPARE(machine.Questions['D'], 0);
    QCOMPARE(machine.Questions['C'], 5);

    // The unused entries stay zero.
    QCOMPARE(inventory.Entries[0].Letter, char(0));
    QCOMPARE(inventory.Entries[3].Letter, char(0));
    // FindDrive takes the letter in either case and returns a pointer into the inventory itself,
    // not to a copy. A: is on the machine but has no entry, so it gives null just like E:, which
    // does not exist.
    QVERIFY(FindDrive(inventory, 'd') == &inventory.Entries[2]);
    QVERIFY(FindDrive(inventory, 'A') == nullptr);
    QVERIFY(FindDrive(inventory, 'E') == nullptr);
}

void TestInventory::lettersOfTheEntries_data()
{
    // Drives C: and up are entries, in letter order without gaps in the
    // entry numbers; floppies (A:, B:) never are.
    QTest::addColumn<QString>("fixed");
    QTest::addColumn<QString>("floppies");
    QTest::addColumn<QString>("entries");
    QTest::newRow("first drive is C") << "C" << "" << "C";
    QTest::newRow("only floppies") << "" << "AB" << "";
    // C, E and F become entries 1, 2 and 3: the missing D: leaves no empty entry between them.
    QTest::newRow("gaps in letters") << "CEF" << "" << "CEF";
}

void TestInventory::lettersOfTheEntries()
{
    QFETCH(QString, fixed);
    QFETCH(QString, floppies);
    QFETCH(QString, entries);
    HandMadeQueries machine;
    for (const QChar letter : fixed)
        machine.Drives[letter.toLatin1()] = Data();
    int disk = 0;
    for (const QChar letter : floppies)
        machine.Drives[letter.toLatin1()] = {DriveKindRemovable, "DISK" + std::to_string(++disk), 1440000, 0, 512};
    DriveInventory inventory;
    BuildDriveInventory(inventory, machine);
    QCOMPARE(int(inventory.Count), int(entries.size()));
    for (int e = 1; e <= entries.size(); ++e)
        QCOMPARE(inventory.Entries[e].Letter, entries.at(e - 1).toLatin1());
    // With no entries expected the loop above checks nothing, so entry 1 is looked at here to see
    // that no floppy was written there.
    if (entries.isEmpty())
        QCOMPARE(inventory.Entries[1].Letter, char(0));
}

void TestInventory::labelsAndUnreadableDrives()
{
    HandMadeQueries machine;
    // Four cases of a label: the two marks for none and for unreadable, an empty one, and a real
    // one. The first three must leave HasLabel false.
    machine.Drives['C'] = {DriveKindFixed, "(ohne)", 1000, 10, 512};
    machine.Drives['D'] = {DriveKindRemovable, "???", -1, -1, 0};
    machine.Drives['E'] = {DriveKindFixed, "", 1000, 10, 512};
    machine.Drives['F'] = {DriveKindRemote, "Sicherung der Fotos 2024", 1000, 10, 512};
    DriveInventory inventory;
    BuildDriveInventory(inventory, machine);
    QCOMPARE(int(inventory.Count), 4);

    QCOMPARE(Text(inventory.Entries[1].Label), QString("(ohne)"));
    QVERIFY(!inventory.Entries[1].HasLabel);

    const DriveRecord& unreadable = inventory.Entries[2];
    QCOMPARE(Text(unreadable.Label), QString("???"));
    QVERIFY(!unreadable.HasLabel);
    QCOMPARE(unreadable.TotalBytes, std::int64_t(-1));
    QCOMPARE(unreadable.FreeBytes, std::int64_t(-1));
    // -1 - -1 gives 0, so an unreadable drive shows no used bytes while its total and free space
    // keep the -1 that marks them as unknown.
    QCOMPARE(unreadable.UsedBytes, std::int64_t(0));
    QCOMPARE(int(unreadable.DriveType), 2);

    QVERIFY(!inventory.Entries[3].HasLabel);
    // Labels stay whole.
    QCOMPARE(Text(inventory.Entries[4].Label), QString("Sicherung der Fotos 2024"));
    QVERIFY(inventory.Entries[4].HasLabel);
}

void TestInventory::everyLetterFromCToZ()
{
    HandMadeQueries machine;
    // Total and free both depend on the letter, but their difference does not: C is 67, so C: has
    // 1067 total and 67 free, and 1000 used. A survey that mixed the figures of two drives would
    // miss 1000. A: and B: are there to be skipped, which leaves 24 of the 26.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        machine.Drives[letter] = {DriveKindFixed, std::string(1, letter), 1000 + letter, letter, 512};
    DriveInventory inventory;
    BuildDriveInventory(inventory, machine);
    QCOMPARE(int(inventory.Count), 24);
    for (int e = 1; e <= 24; ++e) {
        QCOMPARE(inventory.Entries[e].Letter, char('B' + e));
        QCOMPARE(inventory.Entries[e].UsedBytes, std::int64_t(1000));
    }
    QCOMPARE(inventory.Entries[25].Letter, char(0));
}

void TestInventory::secondCdRomLetterIsSurveyed()
{
    HandMadeQueries machine;
    machine.Drives['C'] = Data();
    // The CD-ROM answer names D: alone, so the figures here are ignored, while E: goes through the
    // survey as a remote drive with its own label and size, whatever the 2 in that answer says.
    machine.Drives['D'] = {DriveKindRemote, "CD", 1, 1, 1};
    machine.Drives['E'] = {DriveKindRemote, "AUDIO_CD", 650000000, 0, 2048};
    machine.CdRom = {true, 'd', 2, true}; // a lower-case letter counts as well
    DriveInventory inventory;
    BuildDriveInventory(inventory, machine);
    QCOMPARE(int(inventory.Entries[2].Kind), 3);
    QCOMPARE(Text(inventory.Entries[2].Label), QString(" ** CDROM **"));
    const DriveRecord& e = inventory.Entries[3];
    QCOMPARE(int(e.Kind), 1);
    QCOMPARE(int(e.DriveType), 4);
    QCOMPARE(Text(e.Label), QString("AUDIO_CD"));
    QCOMPARE(e.TotalBytes, std::int64_t(650000000));
}

// The second, smaller machine must leave nothing of the first behind. Count alone would not show
// it, so entry 2, which held D: before, is checked for zeros as well.
void TestInventory::rebuildClearsTheInventory()
{
    HandMadeQueries big;
    for (const char letter : {'C', 'D', 'E'})
        big.Drives[letter] = Data();
    HandMadeQueries small;
    small.Drives['C'] = {DriveKindFixed, "(ohne)", 10, 5, 512};
    DriveInventory inventory;
    BuildDriveInventory(inventory, big);
    BuildDriveInventory(inventory, small);
    QCOMPARE(int(inventory.Count), 1);
    QCOMPARE(Text(inventory.Entries[1].Label), QString("(ohne)"));
    QCOMPARE(inventory.Entries[2].Letter, char(0));
    QCOMPARE(inventory.Entries[2].TotalBytes, std::int64_t(0));
}

// Seven mount lines, six drives: /proc gets no letter. The letters do not follow the table, where
// the CD-ROM stands before /home; they come out as /, /home, the stick, the CD-ROM, the network
// share and the RAM drive.
void TestInventory::wholeMachineThroughTheServices()
{
    FakeVolume dvd = Volume(4000000000LL, 0, 2048, "FILME");
    FakeVolume nas = Volume(1000, 1000, 1024, "NAS");
    nas.Hangs = true;
    FakeVolume stick = Volume(-1, -1, 0); // no medium: statvfs fails
    stick.Removable = true;
    stick.Label.State = VolumeLabelAnswer::LabelState::Unreadable;
    const std::string table = MountLine(22, "0:21", "/", "/proc", "proc", "proc")
        + MountLine(28, "254:0", "/", "/", "ext4", "/dev/vda")
        + MountLine(80, "11:0", "/", "/media/cdrom", "iso9660", "/dev/sr0")
        + MountLine(81, "8:2", "/", "/home", "btrfs", "/dev/sda2")
        + MountLine(82, "0:90", "/", "/mnt/nas", "nfs4", "nas:/share")
        + MountLine(83, "8:17", "/", "/media/anna/USB Stick", "vfat", "/dev/sdb1")
        + MountLine(84, "0:91", "/", "/tmp", "tmpfs", "tmpfs");
    {
        DriveServices services(std::make_unique<FakeMachine>(
                                   table,
                                   std::map<std::string, FakeVolume>{
                                       {"/", Volume(200000000, 50000000, 8192, "DATA")},
                                       {"/media/cdrom", dvd},
                                       {"/home", Volume(2000000000000LL, 1500000000000LL, 4096)},
                                       {"/mnt/nas", nas},
                                       {"/media/anna/USB Stick", stick},
                                       {"/tmp", Volume(8000000000LL, 7999000000LL, 4096)}}),
                               std::chrono::milliseconds(300));
        DriveInventory inventory;
        BuildDriveInventory(inventory, services);
        QCOMPARE(int(inventory.Count), 6);

        struct Expected {
            char Letter;
            const char* MountPoint;
            int Kind;
            int Type;
            const char* Label;
            bool HasLabel;
            std::int64_t Total, Free, Used, Cluster;
        };
        const Expected expected[] = {
            {'C', "/", 1, 3, "DATA", true, 200000000, 50000000, 150000000, 8192},
            {'D', "/home", 1, 3, "(ohne)", false, 2000000000000LL, 1500000000000LL, 500000000000LL, 4096},
            {'E', "/media/anna/USB Stick", 1, 2, "???", false, -1, -1, 0, 0},
            {'F', "/media/cdrom", 3, 2, " ** CDROM **", true, 0, 0, 0, 0},
            {'G', "/mnt/nas", 1, 4, "???", false, -1, -1, 0, 0},
            {'H', "/tmp", 1, 4, "(ohne)", false, 8000000000LL, 7999000000LL, 1000000LL, 4096},
        };
        for (int e = 1; e <= 6; ++e) {
            const DriveRecord& drive = inventory.Entries[e];
            const Expected& want = expected[e - 1];
            QCOMPARE(drive.Letter, want.Letter);
            QCOMPARE(Text(drive.MountPoint), QString(want.MountPoint));
            QCOMPARE(int(drive.Kind), want.Kind);
            QCOMPARE(int(drive.DriveType), want.Type);
            QCOMPARE(Text(drive.Label), QString(want.Label));
            QCOMPARE(drive.HasLabel, want.HasLabel);
            QCOMPARE(drive.TotalBytes, want.Total);
            QCOMPARE(drive.FreeBytes, want.Free);
            QCOMPARE(drive.UsedBytes, want.Used);
            QCOMPARE(drive.ClusterSize, want.Cluster);
        }
    }
}

void TestInventory::usedBytesSaturate_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("free");
    QTest::addColumn<qint64>("used");
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    constexpr qint64 Min = std::numeric_limits<qint64>::min();
    // The difference is held within the range of 64 bits. Max - (-2) would be Max + 2 and stays at
    // Max; -2 - Max would be one below Min and stays at Min. The row with nothing free reaches Max
    // exactly, with no overflow.
    QTest::newRow("ordinary") << qint64(1000) << qint64(400) << qint64(600);
    QTest::newRow("invalid") << qint64(-1) << qint64(-1) << qint64(0);
    QTest::newRow("largest, nothing free") << Max << qint64(0) << Max;
    QTest::newRow("largest, free below zero") << Max << qint64(-2) << Max;
    QTest::newRow("more free than there is") << qint64(-2) << Max << Min;
}

void TestInventory::usedBytesSaturate()
{
    QFETCH(qint64, total);
    QFETCH(qint64, free);
    QFETCH(qint64, used);
    HandMadeQueries machine;
    machine.Drives['C'] = {DriveKindFixed, "DATA", total, free, 4096};
    DriveInventory inventory;
    BuildDriveInventory(inventory, machine);
    // std::int64_t and qint64 can be different types of the same size, and the cast gives QCOMPARE
    // one type for both sides.
    QCOMPARE(qint64(inventory.Entries[1].UsedBytes), used);
}

void TestInventory::largestSparseFileOnARealDrive()
{
    // A tmpfs of the test's own holding a sparse file of the largest size a
    // file can have: the survey shows the drive with its real figures, and
    // the file's size rounded to the drive's clusters stays the largest
    // value instead of turning negative.
    const volmar::testing::ScratchFolder scratch("volmar-sparse");
    // The body returns its findings as text and the checks follow outside it, since a failing
    // QCOMPARE leaves its function with a plain return and this one has to return a string.
    const auto run = volmar::testing::RunWithPrivateMounts([&]() -> std::string {
        const std::string point = scratch.Path() + "/drive";
        volmar::testing::MountTmpfs(point, "size=4m");
        const std::string file = point + "/riesig";
        const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0 || ::ftruncate(fd, std::numeric_limits<off_t>::max()) != 0)
            throw std::runtime_error("cannot make the sparse file");
        ::close(fd);
        struct stat st {};
        ::stat(file.c_str(), &st);

        DriveServices services(MakeSystemMachineSource());
        DriveInventory inventory;
        BuildDriveInventory(inventory, services);
        for (int e = 1; e <= inventory.Count; ++e) {
            const DriveRecord& drive = inventory.Entries[e];
            if (drive.MountPoint != point)
                continue;
            std::array<DriveTable, DrivePageCount> tables;
            BuildDriveTables(tables, inventory);
            // Table 1 is the page of virtual drives. If the drive landed on another page, row
            // would stay empty and the search for its total below would fail. Each cell ends in a
            // bar, so that its end can be checked as well.
            std::string row;
            for (int r = 1; r <= tables[1].Count; ++r)
                if (tables[1].RowLetter[r] == drive.Letter)
                    for (const std::string& cell : tables[1].Cells[r])
                        row += cell + "|";
            // Four figures without blanks come first and the row last, because its cells hold
            // blanks and would upset the splitting.
            return std::to_string(drive.DriveType) + " " + std::to_string(drive.TotalBytes) + " "
                + std::to_string(drive.UsedBytes) + " "
                + std::to_string(RoundUpToMultiple(drive.ClusterSize, st.st_size)) + " " + row;
        }
        // Ends up in the check for five fields: these are four words when the path has no blank,
        // so the test fails and prints them.
        return "no drive at " + point;
    });
    if (!run.Ran)
        QSKIP(run.Output.c_str());
    const QStringList fields = QString::fromStdString(run.Output).split(' ');
    QVERIFY2(fields.size() >= 5, run.Output.c_str());
    QCOMPARE(fields[0], QString("4"));       // a RAM drive is a virtual drive
    QCOMPARE(fields[1], QString("4194304")); // size=4m, whatever the file says
    QVERIFY2(fields[2].toLongLong() >= 0 && fields[2].toLongLong() < 4194304, run.Output.c_str());
    // 2^63 - 1 is not a multiple of a cluster size such as 4096; the next multiple, 2^63, does not
    // fit in 64 bits with a sign, so the result stops at the largest value.
    QCOMPARE(fields[3], QString("9223372036854775807"));
    QVERIFY2(run.Output.find("     4.194.304|") != std::string::npos, run.Output.c_str());
    QVERIFY2(run.Output.find('-') == std::string::npos, run.Output.c_str()); // no figure below zero
}

void TestInventory::realMachine()
{
    BuildDriveInventory();
    const DriveInventory& inventory = TheDriveInventory();
    QVERIFY(inventory.Count >= 1);
    const DriveRecord* c = FindDrive(inventory, 'C');
    QVERIFY(c);
    QCOMPARE(Text(c->MountPoint), QString("/"));
    QVERIFY(c->TotalBytes > 0);
    QCOMPARE(c->UsedBytes, c->TotalBytes - c->FreeBytes);
    // Strictly rising also rules out a letter given twice. Entry 1 has none before it, so the loop
    // starts at 2.
    for (int e = 2; e <= inventory.Count; ++e)
        QVERIFY(inventory.Entries[e].Letter > inventory.Entries[e - 1].Letter);
}

// Defines the MakeTestObject that the common main() calls. The moc include has to follow the
// class, because the generated code needs its full definition.
VOLMAR_TEST_MAIN(TestInventory)
#include "test_inventory.moc"
