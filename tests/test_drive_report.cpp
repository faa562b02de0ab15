// The drive tables as the text report prints them: a fixed machine compared
// line for line with the text it must give, and the report program itself
// run on this machine.

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <sstream>
#include <string>

#include "drives/drive_tables.h"
#include "drives/inventory.h"
#include "tools/drive_report.h"
#include "tests/test_main.h"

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
    void reportProgram();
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

VOLMAR_TEST_MAIN(TestDriveReport)
#include "test_drive_report.moc"
