// The main window on a machine where a mount does not answer: it is shown
// after the first look at the drives, not after the helper's whole time, a
// drive that answers late gets its row filled in, and the user's place in
// the grid stays where it was.
#include <cstdlib>

#include <QFile>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "drives/drive_services.h"
#include "tests/test_main.h"
#include "views/main/main_window.h"

namespace {

// The row of `grid` one of whose cells holds `text`, -1 when none does.
int RowHolding(const QTableWidget& grid, const QString& text)
{
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.columnCount(); ++c)
            if (const QTableWidgetItem* item = grid.item(r, c); item && item->text().contains(text))
                return r;
    return -1;
}

}  // namespace

class TestMainWindowStart : public QObject {
    Q_OBJECT

private slots:
    void windowComesBeforeTheMountsAnswer();

private:
    QTemporaryDir m_dir;
};

void TestMainWindowStart::windowComesBeforeTheMountsAnswer()
{
    // C: answers at once, D: after a second, E: never (a dead network mount).
    QVERIFY(m_dir.isValid());
    const QString machine = m_dir.path() + "/machine";
    QFile file(machine);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("mount 28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
               "mount 40 28 254:16 / /mnt/slow rw,relatime - ext4 /dev/vdb rw\n"
               "mount 41 28 254:32 / /mnt/dead rw,relatime - ext4 /dev/vdc rw\n"
               "volume / 100000000000 50000000000 4096 label=SYSTEM\n"
               "volume /mnt/slow 200000000000 1000 4096 slow=1000 label=LANGSAM\n"
               "volume /mnt/dead 300000000000 1000 4096 hang label=TOT\n");
    file.close();
    qputenv("VOLMAR_MACHINE_FILE", QFile::encodeName(machine));
    volmar::SetSystemDriveFirstLook(std::chrono::milliseconds(350));

    volmar::TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Shown while the two mounts are still being asked: the window did not
    // wait for them.
    QVERIFY(volmar::SystemDriveServices().AnswersPending());
    auto* grid = form.findChild<QTableWidget*>(QStringLiteral("NORMDRIVES"));
    QVERIFY(grid);
    QVERIFY(RowHolding(*grid, "SYSTEM") >= 0);
    QCOMPARE(RowHolding(*grid, "LANGSAM"), -1);
    QCOMPARE(grid->rowCount(), 3);

    // The user's place: the last row, scrolled as far as it goes.
    grid->setCurrentCell(2, 1);
    const int down = grid->verticalScrollBar()->value();

    // D: answers after a second: its row is filled in, and the place stays.
    QTRY_VERIFY_WITH_TIMEOUT(RowHolding(*grid, "LANGSAM") >= 0, 10000);
    QCOMPARE(grid->currentRow(), 2);
    QCOMPARE(grid->currentColumn(), 1);
    QCOMPARE(grid->verticalScrollBar()->value(), down);
    QCOMPARE(grid->rowCount(), 3);
    // E: never answers, and keeps the marks of a drive that does not.
    QCOMPARE(RowHolding(*grid, "TOT"), -1);
    QVERIFY(RowHolding(*grid, "???") >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(!volmar::SystemDriveServices().AnswersPending(), 10000);
}

VOLMAR_TEST_MAIN(TestMainWindowStart)
#include "test_main_window_start.moc"
