// The drive tables: the texts of a drive row, the CD-ROM and invalid rows,
// which page lists which drive, and what a double-click on a row hands over.

#include <limits>
#include <string>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include "drives/drive_tables.h"
#include "drives/format.h"
#include "drives/inventory.h"
#include "tests/test_main.h"

using namespace volmar;

namespace {

DriveRecord Drive(char letter, std::uint16_t type, const std::string& label, std::int64_t total,
                  std::int64_t free, std::int64_t cluster)
{
    DriveRecord drive;
    drive.Kind = 1;
    drive.DriveType = type;
    drive.Letter = letter;
    drive.Label = label;
    drive.HasLabel = label != "(ohne)" && label != "???" && !label.empty();
    drive.TotalBytes = total;
    drive.FreeBytes = free;
    drive.UsedBytes = total - free;
    drive.ClusterSize = cluster;
    drive.MountPoint = std::string("/mnt/") + letter;
    return drive;
}

// Sets no sizes, so the record keeps its defaults, which the tables show as zeros. The label is
// exactly 12 characters with its leading blank and fills the label column without widening it.
DriveRecord CdRom(char letter)
{
    DriveRecord drive;
    drive.Kind = 3;
    drive.DriveType = 2;
    drive.Letter = letter;
    drive.Label = " ** CDROM **";
    drive.HasLabel = true;
    drive.MountPoint = "/media/cdrom";
    return drive;
}

// Entries are counted from 1: Count goes up first and then serves as the index, so entry 0 stays
// unused. There is no check for a full array; callers have to stay within its size.
void Add(DriveInventory& inventory, const DriveRecord& drive)
{
    inventory.Count = static_cast<std::uint8_t>(inventory.Count + 1);
    inventory.Entries[inventory.Count] = drive;
}

QStringList Row(const DriveTable& table, int row)
{
    QStringList cells;
    for (const std::string& cell : table.Cells[static_cast<std::size_t>(row)])
        cells << QString::fromStdString(cell);
    return cells;
}

// The expected row 0 of a page, whether or not drives follow. It has eight columns, which is why
// an unused row is compared with eight empty strings.
const QStringList Header{" Lw  ",         " Bezeichnung ", "   Gesamtgröße ", "   Belegt sind ",
                         " in % ",        "   Frei sind   ", " in % ",         " Clustergröße "};

}  // namespace

// Each case fills a DriveInventory by hand, so no real disk is asked, and turns it into tables
// with BuildDriveTables() for all pages or FillDriveTable() for one drive type. SelectDriveRow()
// then goes the other way, from a row back to the drive. Table rows, like inventory entries, start
// at 1 because row 0 is the header.
class TestDriveTables : public QObject {
    Q_OBJECT

private slots:
    void dataRow();
    void cdRomRow();
    void invalidRow();
    void pagesAndRowCounts();
    void sharesStayWithin0To100_data();
    void sharesStayWithin0To100();
    void largeSizesAreNotCut();
    void selectCdRomRow();
    void selectDriveRow();
    void selectEmptyRow();
    void moduleTablesFollowTheInventory();
};

void TestDriveTables::dataRow()
{
    DriveInventory inventory;
    Add(inventory, Drive('C', 3, "DATA", 200000000, 50000000, 8192));
    std::array<DriveTable, DrivePageCount> tables;
    BuildDriveTables(tables, inventory);

    QCOMPARE(Row(tables[0], 0), Header);
    // The texts are padded on the left to the column width: 14 characters for the sizes, so
    // "200.000.000" with its 11 gets three blanks. The shares are 150 of 200 million, 75%, and 50
    // of 200 million, 25%.
    QCOMPARE(Row(tables[0], 1), (QStringList{" C:", "        DATA", "   200.000.000", "   150.000.000", "  75%",
                                             "    50.000.000", "  25%", "        8.192"}));
    QCOMPARE(int(tables[0].Count), 1);
    // Beside the texts a row keeps plain values, so the cluster size and used bytes need not be
    // parsed back out of padded, dotted strings.
    QCOMPARE(tables[0].RowClusterSize[1], std::int64_t(8192));
    QVERIFY(tables[0].RowHasLabel[1]);
    QCOMPARE(tables[0].RowUsedBytes[1], 150000000.0);
    QCOMPARE(tables[0].RowLetter[1], 'C');
    // The other pages hold only their header.
    QCOMPARE(int(tables[1].Count), 0);
    QCOMPARE(Row(tables[1], 0), Header);
    QCOMPARE(Row(tables[1], 1), QStringList(8, QString()));
    QCOMPARE(int(tables[2].Count), 0);
}

void TestDriveTables::cdRomRow()
{
    DriveInventory inventory;
    Add(inventory, Drive('C', 3, "DATA", 200000000, 50000000, 8192));
    Add(inventory, CdRom('D'));
    std::array<DriveTable, DrivePageCount> tables;
    BuildDriveTables(tables, inventory);
    QCOMPARE(int(tables[2].Count), 1);
    // With a total of 0 and nothing free both shares are 0%, so they do not add up to 100 here.
    QCOMPARE(Row(tables[2], 1), (QStringList{" D:", " ** CDROM **", "             0", "             0", "   0%",
                                             "             0", "   0%", "            0"}));
    QCOMPARE(tables[2].RowClusterSize[1], std::int64_t(0));
    QVERIFY(tables[2].RowHasLabel[1]);
    QCOMPARE(tables[2].RowUsedBytes[1], 0.0);
}

// Failed sizes are shown as they are, with -1 as total and free, and the used figure is 0. The
// shares still stay in range: 0% used and 100% free, as -1 of -1 is the whole.
void TestDriveTables::invalidRow()
{
    DriveInventory inventory;
    Add(inventory, Drive('E', 3, "???", -1, -1, 0));
    DriveTable table;
    // The first argument is the drive type, not the page index: type 3 belongs on page 0.
    FillDriveTable(3, table, inventory);
    QCOMPARE(Row(table, 1), (QStringList{" E:", "         ???", "            -1", "             0", "   0%",
                                         "            -1", " 100%", "            0"}));
    QVERIFY(!table.RowHasLabel[1]);
}

void TestDriveTables::sharesStayWithin0To100_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("free");
    QTest::addColumn<QString>("usedShare");
    QTest::addColumn<QString>("freeShare");
    constexpr qint64 Max = std::numeric_limits<qint64>::max();
    QTest::newRow("ordinary") << qint64(1000) << qint64(250) << "  75%" << "  25%";
    // Used would be 1000 - 1500 = -500 bytes or -50%, and free 150%; both are pulled back to the
    // limits of 0 and 100.
    QTest::newRow("more free than total") << qint64(1000) << qint64(1500) << "   0%" << " 100%";
    // A total of 0 must not be divided by. Something free on it counts as 100%, unlike the CD-ROM
    // row, where nothing is free and the share is 0%.
    QTest::newRow("no size, something free") << qint64(0) << qint64(5) << "   0%" << " 100%";
    QTest::newRow("invalid") << qint64(-1) << qint64(-1) << "   0%" << " 100%";
    QTest::newRow("largest, all used") << Max << qint64(0) << " 100%" << "   0%";
    // Shares are cut, not rounded, so a disk with one byte left never reads 100% full. The row
    // also needs exact arithmetic: multiplying by 100 in 64 bits would overflow, and as doubles
    // the total and the total less one are the same number.
    QTest::newRow("largest, one byte free") << Max << qint64(1) << "  99%" << "   0%";
}

void TestDriveTables::sharesStayWithin0To100()
{
    QFETCH(qint64, total);
    QFETCH(qint64, free);
    QFETCH(QString, usedShare);
    QFETCH(QString, freeShare);
    DriveInventory inventory;
    DriveRecord drive = Drive('C', 3, "DATA", total, free, 4096);
    drive.UsedBytes = total == -1 ? 0 : total - free;
    Add(inventory, drive);
    DriveTable table;
    FillDriveTable(3, table, inventory);
    // Columns 4 and 6 are the used and the free share; the sizes they belong to stand just before
    // them, in 3 and 5.
    QCOMPARE(Row(table, 1)[4], usedShare);
    QCOMPARE(Row(table, 1)[6], freeShare);
}

// Type 3 goes to page 0, type 4 to page 1 and type 2 to page 2. E with type 0 and H with type 1
// appear on no page, and within a page the order of the inventory is kept.
void TestDriveTables::pagesAndRowCounts()
{
    DriveInventory inventory;
    Add(inventory, Drive('C', 3, "SYSTEM", 1000, 500, 512));
    Add(inventory, Drive('D', 4, "NAS", 1000, 500, 512));
    Add(inventory, Drive('E', 0, "UNKNOWN", 1000, 500, 512));
    Add(inventory, Drive('F', 3, "(ohne)", 1000, 500, 512));
    Add(inventory, Drive('G', 2, "STICK", 1000, 500, 512));
    Add(inventory, Drive('H', 1, "NONE", 1000, 500, 512));
    Add(inventory, Drive('I', 4, "RAM", 1000, 500, 512));
    Add(inventory, Drive('J', 3, "BACKUP", 1000, 500, 512));
    std::array<DriveTable, DrivePageCount> tables;
    BuildDriveTables(tables, inventory);

    auto letters = [](const DriveTable& table) {
        QString text;
        for (int r = 1; r <= table.Count; ++r)
            text += QChar(table.RowLetter[static_cast<std::size_t>(r)]);
        return text;
    };
    QCOMPARE(letters(tables[0]), QString("CFJ"));
    QCOMPARE(letters(tables[1]), QString("DI"));
    QCOMPARE(letters(tables[2]), QString("G"));
    // Row numbers belong to the page, not the inventory: F is the fourth entry but the second
    // drive of type 3, so it sits in row 2.
    QCOMPARE(QString::fromStdString(tables[0].Cells[2][0]), QString(" F:"));
    QCOMPARE(QString::fromStdString(tables[1].Cells[2][1]), QString("         RAM"));
    QCOMPARE(Row(tables[0], 4), QStringList(8, QString()));
    QCOMPARE(QString(DrivePageCaption(0)), QString("Standard Laufwerke"));
    QCOMPARE(QString(DrivePageCaption(1)), QString("Virtuelle Laufwerke"));
    QCOMPARE(QString(DrivePageCaption(2)), QString("Entnehmbare Medien"));

    // Filling a table again starts from a clear table.
    FillDriveTable(2, tables[0], inventory);
    QCOMPARE(letters(tables[0]), QString("G"));
    QCOMPARE(Row(tables[0], 2), QStringList(8, QString()));

    // 24 drives on one page.
    DriveInventory full;
    // C to Z makes 24 letters, so the last drive lands in row 24 and the table needs room for 25
    // rows with the header.
    for (char letter = 'C'; letter <= 'Z'; ++letter)
        Add(full, Drive(letter, 4, "N", 1000, 500, 512));
    DriveTable remote;
    FillDriveTable(4, remote, full);
    QCOMPARE(int(remote.Count), 24);
    QCOMPARE(QString::fromStdString(remote.Cells[24][0]), QString(" Z:"));
}

void TestDriveTables::largeSizesAreNotCut()
{
    // A 256 GB disk and a 4 TB disk: figures as long as their column or longer
    // and a label longer than 12 characters stay whole, and their column is
    // widened on this page so every text keeps a blank in front.
    DriveInventory inventory;
    Add(inventory, Drive('C', 3, "(ohne)", 270553174016LL, 85431894016LL, 4096));
    Add(inventory, Drive('D', 3, "DATA", 200000000, 50000000, 8192));
    Add(inventory, Drive('E', 3, "Sicherung der Fotos", 4000787030016LL, 4000787030016LL, 65536));
    DriveTable table;
    FillDriveTable(3, table, inventory);
    // The longest label has 19 characters, so with its blank the column becomes 20 wide and
    // "(ohne)" gets 14 blanks. Shares are cut: 68.4 gives 68% and 31.6 gives 31%, which together
    // make only 99.
    QCOMPARE(Row(table, 1), (QStringList{" C:", "              (ohne)", "   270.553.174.016", " 185.121.280.000",
                                         "  68%", "    85.431.894.016", "  31%", "        4.096"}));
    // Short figures are padded to the widened columns too, so the rows stay aligned: "200.000.000"
    // now gets seven blanks instead of three.
    QCOMPARE(Row(table, 2), (QStringList{" D:", "                DATA", "       200.000.000", "     150.000.000",
                                         "  75%", "        50.000.000", "  25%", "        8.192"}));
    QCOMPARE(Row(table, 3), (QStringList{" E:", " Sicherung der Fotos", " 4.000.787.030.016", "               0",
                                         "   0%", " 4.000.787.030.016", " 100%", "       65.536"}));

    // A figure exactly as long as its column would touch its neighbour and
    // widens it; a label of exactly 12 characters keeps the column as it is.
    DriveInventory exact;
    Add(exact, Drive('C', 3, "ABCDEFGHIJKL", 10000000000LL, 10000000000LL, 4096));
    FillDriveTable(3, table, exact);
    QCOMPARE(Row(table, 1), (QStringList{" C:", "ABCDEFGHIJKL", " 10.000.000.000", "             0", "   0%",
                                         " 10.000.000.000", " 100%", "        4.096"}));
}

void TestDriveTables::selectCdRomRow()
{
    DriveInventory inventory;
    Add(inventory, Drive('C', 3, "DATA", 200000000, 50000000, 8192));
    Add(inventory, CdRom('D'));
    std::array<DriveTable, DrivePageCount> tables;
    BuildDriveTables(tables, inventory);

    DriveSelection selection;
    QVERIFY(SelectDriveRow(tables[2], 1, inventory, selection));
    QCOMPARE(selection.DriveLetter, 'D');
    QCOMPARE(selection.ClusterSize, std::int64_t(0));
    // The table row holds 0 used bytes for the CD-ROM, but the selection hands over 1, so whoever
    // receives it does not see an empty drive.
    QCOMPARE(selection.UsedBytes, 1.0);
    QVERIFY(selection.HasVolumeLabel);
    QCOMPARE(QString::fromStdString(selection.ClusterSizeText), QString("            0"));
    QCOMPARE(QString::fromStdString(selection.MountPoint), QString("/media/cdrom"));
}

void TestDriveTables::selectDriveRow()
{
    DriveInventory inventory;
    Add(inventory, Drive('C', 3, "(ohne)", 200000000, 50000000, 8192));
    Add(inventory, Drive('F', 3, "DATA", 5000000000LL, 1000000000LL, 4096));
    std::array<DriveTable, DrivePageCount> tables;
    BuildDriveTables(tables, inventory);

    DriveSelection selection;
    QVERIFY(SelectDriveRow(tables[0], 2, inventory, selection));
    QCOMPARE(selection.DriveLetter, 'F');
    QCOMPARE(selection.ClusterSize, std::int64_t(4096));
    QCOMPARE(selection.UsedBytes, 4000000000.0);
    QVERIFY(selection.HasVolumeLabel);
    // The text is handed over with its padding, just as it stands in the cell.
    QCOMPARE(QString::fromStdString(selection.ClusterSizeText), QString("        4.096"));
    QCOMPARE(QString::fromStdString(selection.MountPoint), QString("/mnt/F"));

    // The selection still holds F from the call before. Choosing C has to replace every field,
    // including HasVolumeLabel, which goes from true back to false for "(ohne)".
    QVERIFY(SelectDriveRow(tables[0], 1, inventory, selection));
    QCOMPARE(selection.DriveLetter, 'C');
    QVERIFY(!selection.HasVolumeLabel);
    QCOMPARE(selection.UsedBytes, 150000000.0);
}

void TestDriveTables::selectEmptyRow()
{
    // No fixed drive: the standard page has its header and one empty row.
    DriveInventory inventory;
    Add(inventory, CdRom('D'));
    std::array<DriveTable, DrivePageCount> tables;
    BuildDriveTables(tables, inventory);
    QCOMPARE(int(tables[0].Count), 0);

    // Filled with values no drive here has, so that any write by a refused selection would show.
    DriveSelection selection;
    selection.DriveLetter = 'X';
    selection.ClusterSize = 77;
    selection.UsedBytes = 5.0;
    selection.ClusterSizeText = "before";
    // Row 1 is the empty row, 0 the header and 2 lies past it; -1, 27 and 1000 lie outside the
    // table and must be refused before they are used as an index.
    for (const int row : {1, 0, 2, -1, 27, 1000}) {
        QVERIFY(!SelectDriveRow(tables[0], row, inventory, selection));
        QCOMPARE(selection.DriveLetter, 'X');
        QCOMPARE(selection.ClusterSize, std::int64_t(77));
        QCOMPARE(selection.UsedBytes, 5.0);
        QCOMPARE(QString::fromStdString(selection.ClusterSizeText), QString("before"));
    }
    // The header row of a page with drives is not a drive either.
    QVERIFY(!SelectDriveRow(tables[2], 0, inventory, selection));
    QVERIFY(!SelectDriveRow(tables[2], 2, inventory, selection));
    QCOMPARE(selection.DriveLetter, 'X');
}

// The version of BuildDriveTables() without arguments reads the shared inventory and fills the
// shared tables. Both outlive a single test, so the inventory is emptied first and no drive of an
// earlier case is counted.
void TestDriveTables::moduleTablesFollowTheInventory()
{
    DriveInventory& inventory = TheDriveInventory();
    inventory = DriveInventory{};
    Add(inventory, Drive('C', 3, "DATA", 200000000, 50000000, 8192));
    Add(inventory, Drive('D', 4, "NAS", 1000, 1000, 512));
    BuildDriveTables();
    QCOMPARE(int(TheDriveTables()[0].Count), 1);
    QCOMPARE(int(TheDriveTables()[1].Count), 1);
    QCOMPARE(int(TheDriveTables()[2].Count), 0);
    // A second build from an empty inventory has to bring the counts back to 0, so drives that
    // have gone do not stay listed.
    inventory = DriveInventory{};
    BuildDriveTables();
    QCOMPARE(int(TheDriveTables()[0].Count), 0);
    QCOMPARE(int(TheDriveTables()[1].Count), 0);
}

VOLMAR_TEST_MAIN(TestDriveTables)
#include "test_drive_tables.moc"
