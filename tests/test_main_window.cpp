// The main window on a machine of the test's making: its frame and controls,
// the three drive grids, column fitting, and the hand-off of a drive.
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "drives/drive_tables.h"
#include "drives/inventory.h"
#include "platform/application.h"
#include "tests/modal_answer.h"
#include "tree/tree_window.h"
#include "views/main/drive_grid.h"
#include "views/main/main_window.h"
#include "tests/test_main.h"

using volmar::testing::AnswerNextBox;

namespace {

volmar::DriveRecord Drive(char letter, std::uint16_t type, const char* label, std::int64_t total,
                          std::int64_t free, std::int64_t cluster, std::uint8_t kind = 1)
{
    volmar::DriveRecord d;
    d.Kind = kind;
    d.DriveType = type;
    d.Letter = letter;
    d.Label = label;
    d.HasLabel = std::string(label) != "(ohne)" && std::string(label) != "???";
    d.TotalBytes = total;
    d.FreeBytes = free;
    d.UsedBytes = total - free;
    d.ClusterSize = cluster;
    d.MountPoint = std::string("/mnt/") + letter;
    return d;
}

// C: and E: fixed, D: the CD-ROM drive, no network drive. C:'s root is a
// small folder of the test's, so opening its tree reads little.
void BuildFixtureMachine(const QString& rootOfC)
{
    auto& inventory = volmar::TheDriveInventory();
    inventory = {};
    inventory.Count = 3;
    inventory.Entries[1] = Drive('C', 3, "DATA", 200000000, 50000000, 8192);
    inventory.Entries[1].MountPoint = rootOfC.toStdString();
    inventory.Entries[2] = Drive('D', 2, " ** CDROM **", 0, 0, 0, 3);
    inventory.Entries[2].HasLabel = true;
    inventory.Entries[3] = Drive('E', 3, "(ohne)", 256000000000LL, 1000, 4096);
    volmar::BuildDriveTables();
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void frame();
    void controls_data();
    void controls();
    void gridsShowTheTables();
    void columnsFitWidestText();
    void pagesSwitchGrids();
    void doubleClickHandsDriveToTreeWindow();
    void doubleClickOnEmptyRowShowsPlainMessage();
    void doubleClickWhileTreeWindowOpenOnlyBringsItToFront();
    void buttonsShowSideWindows();
    void closingEndsProgram();

private:
    QTemporaryDir m_root;
    volmar::TForm1* m_form = nullptr;
    volmar::TForm2* m_tree = nullptr;
    QWidget* m_order = nullptr;
    QWidget* m_doc = nullptr;
    QWidget* m_about = nullptr;

    QTabWidget* notebook() const { return m_form->findChild<QTabWidget*>("StandardNotebook"); }
    volmar::DriveGrid* grid(const char* name) const { return m_form->findChild<volmar::DriveGrid*>(name); }
    void doubleClickRow(volmar::DriveGrid* g, int row)
    {
        const QRect cell = g->visualRect(g->model()->index(row, 1));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    }
};

void TestMainWindow::init()
{
    BuildFixtureMachine(m_root.path());
    volmar::TheDriveSelection() = {};
    m_form = new volmar::TForm1(true);
    m_tree = new volmar::TForm2;
    m_order = new QWidget;
    m_doc = new QWidget;
    m_about = new QWidget;
    m_form->setSideWindows({m_tree, m_order, m_doc, m_about});
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
}

void TestMainWindow::cleanup()
{
    delete m_form;
    delete m_tree;
    delete m_order;
    delete m_doc;
    delete m_about;
    volmar::SetProgramEnding(false);
}

void TestMainWindow::frame()
{
    QVERIFY(m_form->windowTitle().startsWith(QStringLiteral("VOLMAR V1.00  ")));
    QVERIFY(m_form->windowTitle().size() > 14);
    QCOMPARE(m_form->size(), QSize(769, 539));
    QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
    const Qt::WindowFlags flags = m_form->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(m_form->font().fixedPitch());
    QCOMPARE(m_form->font().pixelSize(), 13);
}

void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::newRow("BitBtn1") << "BitBtn1" << QRect(12, 496, 145, 33) << "und &Tschüss" << "Beendet das Programm";
    QTest::newRow("BitBtn2") << "BitBtn2" << QRect(300, 496, 145, 33) << "Dokumentation" << "Programmdokumentation anzeigen";
    QTest::newRow("BTNBestellen") << "BTNBestellen" << QRect(456, 496, 145, 33) << "Bestellen" << "Bestelldialog anzeigen";
    QTest::newRow("BTNProgInfo") << "BTNProgInfo" << QRect(612, 496, 145, 33) << "Programminfo" << "weitere Informationen";
    QTest::newRow("GitterFormat") << "GitterFormat" << QRect(600, 448, 145, 29) << "Ausrichten" << "Formatiert Tabelle";
}

void TestMainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    auto* button = m_form->findChild<QPushButton*>(name);
    QVERIFY(button);
    QCOMPARE(button->geometry(), place);
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->toolTip(), hint);
    QVERIFY(!button->icon().isNull());

    auto* label = m_form->findChild<QLabel*>("AngabeninByteText");
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("(Angaben in Byte)"));
    QCOMPARE(label->geometry(), QRect(624, 428, 121, 17));
    QVERIFY(label->alignment() & Qt::AlignRight);
    QCOMPARE(notebook()->geometry(), QRect(8, 8, 753, 481));
}

void TestMainWindow::gridsShowTheTables()
{
    QCOMPARE(notebook()->count(), 3);
    QCOMPARE(notebook()->tabText(0), QStringLiteral("Standard Laufwerke"));
    QCOMPARE(notebook()->tabText(1), QStringLiteral("Virtuelle Laufwerke"));
    QCOMPARE(notebook()->tabText(2), QStringLiteral("Entnehmbare Medien"));

    auto* normal = grid("NORMDRIVES");
    auto* remote = grid("VIRTUALDRIVES");
    auto* removable = grid("REMOTEDDRIVES");
    QVERIFY(normal && remote && removable);
    QCOMPARE(normal->geometry(), QRect(24, 48, 721, 377));
    QCOMPARE(remote->geometry(), QRect(24, 48, 721, 353));
    QCOMPARE(normal->columnCount(), 8);
    QCOMPARE(normal->toolTip(), QStringLiteral("Click mich!"));
    QCOMPARE(normal->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(normal->selectionBehavior(), QAbstractItemView::SelectRows);

    // Header row and one row per drive; a page without drives keeps one empty row.
    QCOMPARE(normal->rowCount(), 2);
    QCOMPARE(remote->rowCount(), 1);
    QCOMPARE(remote->item(0, 0)->text(), QString());
    QCOMPARE(removable->rowCount(), 1);

    const QStringList header = {" Lw  ", " Bezeichnung ", "   Gesamtgröße ", "   Belegt sind ",
                                " in % ", "   Frei sind   ", " in % ", " Clustergröße "};
    for (int c = 0; c < 8; ++c)
        QCOMPARE(normal->model()->headerData(c, Qt::Horizontal).toString(), header[c]);
    // E:'s twelve-digit figures widen their columns on this page.
    const QStringList rowC = {" C:", "        DATA", "     200.000.000", "     150.000.000",
                              "  75%", "    50.000.000", "  25%", "        8.192"};
    for (int c = 0; c < 8; ++c)
        QCOMPARE(normal->item(0, c)->text(), rowC[c]);
    QCOMPARE(normal->item(1, 1)->text(), QStringLiteral("      (ohne)"));
    QCOMPARE(normal->item(1, 2)->text(), QStringLiteral(" 256.000.000.000"));
    QCOMPARE(removable->item(0, 1)->text(), QStringLiteral(" ** CDROM **"));
}

void TestMainWindow::columnsFitWidestText()
{
    auto* normal = grid("NORMDRIVES");
    const QFontMetrics metrics(normal->font());
    QCOMPARE(normal->columnWidth(0), (metrics.horizontalAdvance(QStringLiteral(" Lw  ")) + volmar::DriveGrid::CellInset));
    QCOMPARE(normal->columnWidth(4), (metrics.horizontalAdvance(QStringLiteral(" in % ")) + volmar::DriveGrid::CellInset));
    QCOMPARE(normal->columnWidth(2), (metrics.horizontalAdvance(QStringLiteral(" 256.000.000.000")) + volmar::DriveGrid::CellInset));

    // A dragged width is undone by "Ausrichten" ...
    normal->setColumnWidth(1, 300);
    QTest::mouseClick(m_form->findChild<QPushButton*>("GitterFormat"), Qt::LeftButton);
    QCOMPARE(normal->columnWidth(1), (metrics.horizontalAdvance(QStringLiteral(" Bezeichnung ")) + volmar::DriveGrid::CellInset));
    // ... and, on the standard page, by any repaint of the main window.
    normal->setColumnWidth(1, 300);
    m_form->repaint();
    QCOMPARE(normal->columnWidth(1), (metrics.horizontalAdvance(QStringLiteral(" Bezeichnung ")) + volmar::DriveGrid::CellInset));

    // Another page is fitted when it is first drawn, then keeps dragged widths.
    notebook()->setCurrentIndex(2);
    auto* removable = grid("REMOTEDDRIVES");
    QTRY_COMPARE(removable->columnWidth(1), (metrics.horizontalAdvance(QStringLiteral(" Bezeichnung ")) + volmar::DriveGrid::CellInset));
    removable->setColumnWidth(1, 250);
    removable->repaint();
    m_form->repaint();
    QCOMPARE(removable->columnWidth(1), 250);
    // Focus entering the notebook fits the current page.
    notebook()->tabBar()->setFocus(Qt::TabFocusReason);
    m_form->activateWindow();
    QTRY_COMPARE(removable->columnWidth(1), (metrics.horizontalAdvance(QStringLiteral(" Bezeichnung ")) + volmar::DriveGrid::CellInset));
}

void TestMainWindow::pagesSwitchGrids()
{
    QVERIFY(grid("NORMDRIVES")->isVisible());
    QVERIFY(!grid("VIRTUALDRIVES")->isVisible());
    notebook()->setCurrentIndex(1);
    QVERIFY(!grid("NORMDRIVES")->isVisible());
    QVERIFY(grid("VIRTUALDRIVES")->isVisible());
    QVERIFY(!grid("REMOTEDDRIVES")->isVisible());
}

void TestMainWindow::doubleClickHandsDriveToTreeWindow()
{
    doubleClickRow(grid("NORMDRIVES"), 0);
    const auto& s = volmar::TheDriveSelection();
    QCOMPARE(s.DriveLetter, 'C');
    QCOMPARE(s.ClusterSize, 8192);
    QCOMPARE(s.HasVolumeLabel, true);
    QCOMPARE(s.UsedBytes, 150000000.0);
    QCOMPARE(s.ClusterSizeText, std::string("        8.192"));
    QCOMPARE(s.MountPoint, m_root.path().toStdString());
    QTRY_VERIFY(m_tree->isVisible());

    // The CD-ROM drive: no clusters, and a used-bytes divisor of 1.
    m_tree->hide();
    notebook()->setCurrentIndex(2);
    doubleClickRow(grid("REMOTEDDRIVES"), 0);
    QCOMPARE(s.DriveLetter, 'D');
    QCOMPARE(s.ClusterSize, 0);
    QCOMPARE(s.UsedBytes, 1.0);
    QCOMPARE(s.HasVolumeLabel, true);
}

void TestMainWindow::doubleClickOnEmptyRowShowsPlainMessage()
{
    notebook()->setCurrentIndex(1);
    auto seen = AnswerNextBox(QMessageBox::Ok);
    doubleClickRow(grid("VIRTUALDRIVES"), 0);
    QTRY_VERIFY(seen->seen);
    QCOMPARE(seen->text, QStringLiteral("Keine Laufwerksdaten zur Anzeige vorhanden !"));
    QCOMPARE(seen->title, QStringLiteral("VOLMAR"));
    QCOMPARE(int(seen->icon), int(QMessageBox::NoIcon));
    QCOMPARE(volmar::TheDriveSelection().DriveLetter, char(0));
    QVERIFY(!m_tree->isVisible());
}

void TestMainWindow::doubleClickWhileTreeWindowOpenOnlyBringsItToFront()
{
    doubleClickRow(grid("NORMDRIVES"), 0);
    QTRY_VERIFY(m_tree->isVisible());
    doubleClickRow(grid("NORMDRIVES"), 1);
    QCOMPARE(volmar::TheDriveSelection().DriveLetter, 'C');
    QVERIFY(m_tree->isVisible());
}

void TestMainWindow::buttonsShowSideWindows()
{
    QTest::mouseClick(m_form->findChild<QPushButton*>("BTNBestellen"), Qt::LeftButton);
    QVERIFY(m_order->isVisible());
    QTest::mouseClick(m_form->findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
    QVERIFY(m_doc->isVisible());
    QTest::mouseClick(m_form->findChild<QPushButton*>("BTNProgInfo"), Qt::LeftButton);
    QVERIFY(m_about->isVisible());
    QVERIFY(m_form->isVisible());
}

void TestMainWindow::closingEndsProgram()
{
    m_doc->show();
    QTest::mouseClick(m_form->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    QVERIFY(!m_form->isVisible());
    QVERIFY(volmar::ProgramEnding());
}

VOLMAR_TEST_MAIN(TestMainWindow)

#include "test_main_window.moc"
