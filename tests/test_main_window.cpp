// The main window on a machine of the test's making: its frame and controls,
// the three drive grids, column fitting, and the hand-off of a drive.
#include <array>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "base/version.h"
#include "drives/drive_tables.h"
#include "drives/inventory.h"
#include "platform/application.h"
#include "tests/modal_answer.h"
#include "tests/open_windows.h"
#include "tests/test_main.h"
#include "tests/test_support.h"
#include "views/main/drive_grid.h"
#include "views/main/main_window.h"
#include "views/tree/tree_window.h"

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
void BuildFixtureMachine(const QString& rootOfC, std::int64_t totalOfE = 256000000000LL)
{
    // The inventory is shared by the whole process, so it is emptied first; otherwise drives of an
    // earlier test would stay behind the new Count. Entries are filled from index 1, and Count is
    // the index of the last one.
    auto& inventory = volmar::TheDriveInventory();
    inventory = {};
    inventory.Count = 3;
    inventory.Entries[1] = Drive('C', 3, "DATA", 200000000, 50000000, 8192);
    inventory.Entries[1].MountPoint = rootOfC.toStdString();
    inventory.Entries[2] = Drive('D', 2, " ** CDROM **", 0, 0, 0, 3);
    inventory.Entries[2].HasLabel = true;
    inventory.Entries[3] = Drive('E', 3, "(ohne)", totalOfE, 1000, 4096);
    // Filling the inventory alone changes nothing on screen: the grids show the tables built here.
    // A window that exists already keeps its old rows, so callers make the window after this step.
    volmar::BuildDriveTables();
}

// Drives of 99 TB with labels of 32 characters on each of the three pages,
// and `more` such drives on the standard page.
void BuildBigMachine(int more = 0)
{
    auto& inventory = volmar::TheDriveInventory();
    inventory = {};
    // The five drives written out below plus `more` further ones. With more = 19 the count is 24
    // and the letters run from C to Z, so a larger value would run past the alphabet.
    inventory.Count = static_cast<std::uint8_t>(5 + more);
    inventory.Entries[1] = Drive('C', 3, "Systemplatte mit langem Etikett!", 98999999999999LL, 1, 4096);
    inventory.Entries[2] = Drive('D', 2, "USB-Stick mit zweiunddreißig Zz.", 99999999999999LL, 3, 131072);
    inventory.Entries[3] = Drive('E', 4, "Netzwerkfreigabe der Abteilung 7", 99999999999999LL, 12345678901234LL, 1048576);
    inventory.Entries[4] = Drive('F', 3, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 99999999999999LL, 99999999999999LL, 2097152);
    inventory.Entries[5] = Drive('G', 3, "Ärger über Größe der Datenträger", 99999999999999LL, 49999999999999LL, 65536);
    // Letters go on where the fixed five stop: e = 6 gives 'C' + 5 = 'H', and e = 24 gives 'Z'.
    // All of these are of type 3, so they land on the standard page beside C, F and G.
    for (int e = 6; e <= 5 + more; ++e)
        inventory.Entries[static_cast<std::size_t>(e)] =
            Drive(static_cast<char>('C' + e - 1), 3, "Laufwerk mit langem Etikett Nr. 0", 99999999999999LL, e, 2097152);
    volmar::BuildDriveTables();
}

// The rows of `image` that hold dark pixels, as bands of adjacent rows.
int DarkBands(const QImage& image)
{
    // Counts the changes from a light row to a dark one. If rows 3 to 12 and 16 to 25 hold dark
    // pixels, the result is 2. Lines of text count separately only when at least one row without
    // dark pixels lies between them; an empty line adds nothing.
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        bool dark = false;
        // The scan of a row ends at its first dark pixel, since one is enough to make the row
        // dark.
        for (int x = 0; x < image.width() && !dark; ++x)
            dark = qGray(image.pixel(x, y)) < 128;
        if (dark && !inBand)
            ++bands;
        inBand = dark;
    }
    return bands;
}

// The rightmost column of `image` that holds a dark pixel, -1 when none.
int RightmostDark(const QImage& image)
{
    // Walks the columns from the right, so the first dark pixel found is the answer. The limit of
    // 96 is stricter than the 128 of DarkBands: a grey of 100 counts there but not here, which
    // leaves out more of the soft edges of letters.
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 96)
                return x;
    return -1;
}

}  // namespace

// Qt Test runs init() before and cleanup() after each test slot, and for a slot with a _data
// partner once around each data row. So every case starts with a new main window on the fixture
// machine. Tests that need another machine fill the inventory again and call remakeWindow(). The
// drive inventory, the tables, the selection and the program-ending flag belong to the process,
// not to this object, which is why init() and cleanup() reset what a test may leave in them.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void frame();
    void controls_data();
    void controls();
    void gridsShowTheTables();
    void labelKeepsALeadingByteOrderMark();
    void columnsFitWidestText();
    void pagesSwitchGrids();
    void doubleClickHandsDriveToTreeWindow();
    void doubleClickOnEmptyRowShowsPlainMessage();
    void doubleClickWhileTreeWindowOpenOnlyBringsItToFront();
    void buttonsShowSideWindows();
    void closingEndsProgram();
    void windowGrowsJustForItsColumns();
    void bigDrivesShowEveryColumnWhole_data();
    void bigDrivesShowEveryColumnWhole();
    void draggedColumnsStayUntilUncovered();
    void selectionEndsWithTheLastColumn_data();
    void selectionEndsWithTheLastColumn();
    void tabLeavesTheGrid_data();
    void tabLeavesTheGrid();
    void refusalShowsEachLineWhole();

private:
    // Lives as long as the test object, across all the tests; its path is the mount point of C: on
    // the fixture machine.
    QTemporaryDir m_root;
    // The five windows are held by plain pointers, made in init() and deleted in cleanup(). The
    // order, documentation and about windows are bare widgets, which is enough to see whether a
    // button shows them.
    volmar::TForm1* m_form = nullptr;
    volmar::TForm2* m_tree = nullptr;
    QWidget* m_order = nullptr;
    QWidget* m_doc = nullptr;
    QWidget* m_about = nullptr;

    // Makes the main window anew on the machine the drive tables hold now.
    void remakeWindow()
    {
        // Only the main window is replaced. The side windows live on and have to be handed to the
        // new one again, or its buttons and double clicks would not reach them.
        delete m_form;
        m_form = new volmar::TForm1(true);
        m_form->SetSideWindows({m_tree, m_order, m_doc, m_about});
        m_form->show();
        // A QVERIFY that fails here returns from this helper only, not from the test that called
        // it; callers therefore wrap the call in VOLMAR_CHECK.
        QVERIFY(QTest::qWaitForWindowExposed(m_form));
    }
    QTabWidget* notebook() const { return m_form->findChild<QTabWidget*>("StandardNotebook"); }
    // Searches by object name and also finds grids on pages that are not shown. A wrong name gives
    // a null pointer.
    volmar::DriveGrid* grid(const char* name) const { return m_form->findChild<volmar::DriveGrid*>(name); }
    void doubleClickRow(volmar::DriveGrid* g, int row)
    {
        const QRect cell = g->visualRect(g->model()->index(row, 1));
        // The single click has to come first. An item view takes a double click on a cell other
        // than the one last pressed for a plain press and reports no double click. Both events go
        // to the viewport, because visualRect() counts in its coordinates.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    }
};

void TestMainWindow::init()
{
    // The tables must be in place before the window is made, as it fills its grids from them.
    BuildFixtureMachine(m_root.path());
    // Clears the drive handed over by the test before. doubleClickOnEmptyRowShowsPlainMessage
    // relies on this when it expects the letter to be 0 still.
    volmar::TheDriveSelection() = {};
    m_form = new volmar::TForm1(true);
    m_tree = new volmar::TForm2;
    m_order = new QWidget;
    m_doc = new QWidget;
    m_about = new QWidget;
    m_form->SetSideWindows({m_tree, m_order, m_doc, m_about});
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
    // closingEndsProgram leaves this flag set for the whole process; without the reset the next
    // test would start in a program that is already ending.
    volmar::SetProgramEnding(false);
    // Comes after the deletes, so that a window still found here is one the test opened and left
    // behind, not one of the five.
    VOLMAR_VERIFY_NO_WINDOW_LEFT();
}

void TestMainWindow::frame()
{
    // The layout of a machine whose figures fit it.
    BuildFixtureMachine(m_root.path(), 25600000000LL);
    VOLMAR_CHECK(remakeWindow());
    // The right edge of the grid is 24 + 721 = 745. The "Ausrichten" button (600 + 145) and the
    // byte note (624 + 121) end at the same 745, so a change to one of these places calls for the
    // others too.
    QCOMPARE(grid("NORMDRIVES")->geometry(), QRect(24, 48, 721, 377));
    QCOMPARE(grid("VIRTUALDRIVES")->geometry(), QRect(24, 48, 721, 353));
    QVERIFY(m_form->windowTitle().startsWith(QStringLiteral("VOLMAR V") + QString::fromLatin1(volmar::VolmarVersion) + "  "));
    QVERIFY(m_form->windowTitle().size() > 14);
    QCOMPARE(m_form->size(), QSize(769, 539));
    // Equal smallest and largest sizes keep the user from resizing the window; the program itself
    // can still choose another size, as windowGrowsJustForItsColumns shows.
    QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
    const Qt::WindowFlags flags = m_form->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // The cells are padded with blanks in front to line their figures up on the right, which works
    // only when every character is equally wide.
    QVERIFY(m_form->font().fixedPitch());
    QCOMPARE(m_form->font().pixelSize(), 13);
}

// Each row is one button: object name, place, caption and tooltip. The caption keeps its
// ampersand, because text() returns it as set, with the mark of the shortcut letter.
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
    // With the default twelve-digit drive the window would be wider and "Ausrichten" would stand
    // further to the right than its row says, so the smaller E: is used before the window is made
    // again.
    BuildFixtureMachine(m_root.path(), 25600000000LL);
    VOLMAR_CHECK(remakeWindow());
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
    QCOMPARE(normal->columnCount(), 8);
    QCOMPARE(normal->toolTip(), QStringLiteral("Click mich!"));
    QCOMPARE(normal->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(normal->selectionBehavior(), QAbstractItemView::SelectRows);

    // Header row and one row per drive; a page without drives keeps one empty row.
    QCOMPARE(normal->rowCount(), 2);
    QCOMPARE(remote->rowCount(), 1);
    // The empty row holds a real item with empty text, not a missing one; item() would return null
    // for a cell without an item.
    QCOMPARE(remote->item(0, 0)->text(), QString());
    QCOMPARE(removable->rowCount(), 1);

    // The blanks belong to the texts and decide the width of a column. "   Gesamtgröße " has 15
    // characters, while a padded figure for E: has 16, so the figure is the wider one there.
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

void TestMainWindow::labelKeepsALeadingByteOrderMark()
{
    // A label of twelve characters fills its column without a blank in
    // front; a U+FEFF at its start is a character of the label, shown as
    // the text report writes it.
    volmar::TheDriveInventory().Entries[1].Label = "\xEF\xBB\xBF" "Systemplat1";
    // The label is eleven letters and digits plus the mark, so 12 characters but 14 bytes in
    // UTF-8. Padding has to count characters for the text to come out without a blank in front,
    // and the conversion to QString must not drop the mark.
    volmar::BuildDriveTables();
    // A second window beside the one from init(), which was filled before the label changed. It is
    // not shown: the rows are there as soon as the window is made.
    const auto form = std::make_unique<volmar::TForm1>(true);
    const auto* normal = form->findChild<volmar::DriveGrid*>(QStringLiteral("NORMDRIVES"));
    QVERIFY(normal);
    QCOMPARE(normal->item(0, 1)->text(), QStringLiteral("\uFEFFSystemplat1"));
}

void TestMainWindow::columnsFitWidestText()
{
    auto* normal = grid("NORMDRIVES");
    const QFontMetrics metrics(normal->font());
    // A fitted column is as wide as its widest text, header included, plus the inset. The header
    // wins in column 0 (" Lw  " against " C:") and in column 4 (" in % " against "  75%"); in
    // column 2 the figure of E: wins with 16 characters against 15.
    QCOMPARE(normal->columnWidth(0), (metrics.horizontalAdvance(QStringLiteral(" Lw  ")) + volmar::DriveGrid::CellInset));
    QCOMPARE(normal->columnWidth(4), (metrics.horizontalAdvance(QStringLiteral(" in % ")) + volmar::DriveGrid::CellInset));
    QCOMPARE(normal->columnWidth(2), (metrics.horizontalAdvance(QStringLiteral(" 256.000.000.000")) + volmar::DriveGrid::CellInset));

    // A dragged width is undone by "Ausrichten" ...
    normal->setColumnWidth(1, 300);
    QTest::mouseClick(m_form->findChild<QPushButton*>("GitterFormat"), Qt::LeftButton);
    QCOMPARE(normal->columnWidth(1), (metrics.horizontalAdvance(QStringLiteral(" Bezeichnung ")) + volmar::DriveGrid::CellInset));
    // ... but not by a mere repaint of the main window (uncovering it does:
    // draggedColumnsStayUntilUncovered).
    normal->setColumnWidth(1, 300);
    m_form->repaint();
    QCOMPARE(normal->columnWidth(1), 300);

    // Another page is fitted when it is first drawn, then keeps dragged widths.
    notebook()->setCurrentIndex(2);
    auto* removable = grid("REMOTEDDRIVES");
    // The fit comes with the first drawing, which happens in the event loop after the page switch,
    // so the check waits for it. The header with 13 characters is wider here than " ** CDROM **"
    // with 12.
    QTRY_COMPARE(removable->columnWidth(1), (metrics.horizontalAdvance(QStringLiteral(" Bezeichnung ")) + volmar::DriveGrid::CellInset));
    removable->setColumnWidth(1, 250);
    removable->repaint();
    m_form->repaint();
    QCOMPARE(removable->columnWidth(1), 250);
    // Focus entering the notebook fits the current page.
    notebook()->tabBar()->setFocus(Qt::TabFocusReason);
    // Focus events reach a widget only while its window is active. Activation is up to the window
    // system and may come later, hence the waiting comparison below.
    m_form->activateWindow();
    QTRY_COMPARE(removable->columnWidth(1), (metrics.horizontalAdvance(QStringLiteral(" Bezeichnung ")) + volmar::DriveGrid::CellInset));
}

void TestMainWindow::pagesSwitchGrids()
{
    QVERIFY(grid("NORMDRIVES")->isVisible());
    QVERIFY(!grid("VIRTUALDRIVES")->isVisible());
    // The page switch takes effect within the call, so the checks that follow need not wait.
    notebook()->setCurrentIndex(1);
    QVERIFY(!grid("NORMDRIVES")->isVisible());
    QVERIFY(grid("VIRTUALDRIVES")->isVisible());
    QVERIFY(!grid("REMOTEDDRIVES")->isVisible());
}

void TestMainWindow::doubleClickHandsDriveToTreeWindow()
{
    doubleClickRow(grid("NORMDRIVES"), 0);
    // A reference to the shared selection, so the checks after the second double click see the new
    // values without fetching it again.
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
    // The record of D: has total and free both 0, which makes 0 used bytes. The selection carries
    // 1 instead, so that a share of the used bytes can be worked out without dividing by zero.
    QCOMPARE(s.UsedBytes, 1.0);
    QCOMPARE(s.HasVolumeLabel, true);
}

void TestMainWindow::doubleClickOnEmptyRowShowsPlainMessage()
{
    notebook()->setCurrentIndex(1);
    // The answer is arranged before the double click, because a modal box runs its own event loop
    // and would otherwise wait for a user.
    auto seen = AnswerNextBox(QMessageBox::Ok);
    doubleClickRow(grid("VIRTUALDRIVES"), 0);
    QTRY_VERIFY(seen->Seen);
    QCOMPARE(seen->Text, QStringLiteral("Keine Laufwerksdaten zur Anzeige vorhanden !"));
    QCOMPARE(seen->Title, QStringLiteral("VOLMAR"));
    QCOMPARE(int(seen->Icon), int(QMessageBox::NoIcon));
    // Still the 0 set by init(): nothing was handed over, neither a letter nor a half-filled
    // selection.
    QCOMPARE(volmar::TheDriveSelection().DriveLetter, char(0));
    QVERIFY(!m_tree->isVisible());
}

void TestMainWindow::doubleClickWhileTreeWindowOpenOnlyBringsItToFront()
{
    doubleClickRow(grid("NORMDRIVES"), 0);
    QTRY_VERIFY(m_tree->isVisible());
    // Row 1 is E:. The letter staying 'C' below shows that the selection under an open tree window
    // is not replaced.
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
    // The side windows open beside the main window, which stays visible behind them.
    QVERIFY(m_form->isVisible());
}

void TestMainWindow::closingEndsProgram()
{
    // With another window still open the main window is not the last one, so Qt's rule of ending
    // with the last window does not apply; closing the main window has to set the end itself.
    m_doc->show();
    QTest::mouseClick(m_form->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    QVERIFY(!m_form->isVisible());
    QVERIFY(volmar::ProgramEnding());
}

void TestMainWindow::windowGrowsJustForItsColumns()
{
    // E:'s 256 GB need 16 pixels more than the grid had: the grids, the
    // notebook and the window grow by just that, the buttons stay.
    auto* normal = grid("NORMDRIVES");
    // The columns for total and used each need 16 characters instead of the 15 of their headers,
    // since the used bytes of E: are 255.999.999.000. That makes two characters more in all. A
    // range is checked because the width of a character depends on the font.
    const int extra = normal->width() - 721;
    QVERIFY(extra > 0 && extra < 40);
    // The columns fill the viewport exactly, with no empty strip at the right and nothing to
    // scroll.
    QCOMPARE(normal->viewport()->width(), normal->horizontalHeader()->length());
    QVERIFY(!normal->horizontalScrollBar()->isVisible());
    QCOMPARE(grid("VIRTUALDRIVES")->width(), normal->width());
    QCOMPARE(m_form->size(), QSize(769 + extra, 539));
    QCOMPARE(notebook()->geometry(), QRect(8, 8, 753 + extra, 481));
    QCOMPARE(m_form->findChild<QPushButton*>("GitterFormat")->geometry(), QRect(600 + extra, 448, 145, 29));
    QCOMPARE(m_form->findChild<QLabel*>("AngabeninByteText")->geometry(), QRect(624 + extra, 428, 121, 17));
    QCOMPARE(m_form->findChild<QPushButton*>("BTNProgInfo")->geometry(), QRect(612, 496, 145, 33));
    QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
}

void TestMainWindow::bigDrivesShowEveryColumnWhole_data()
{
    QTest::addColumn<int>("more");
    QTest::newRow("a few drives on each page") << 0;
    // More rows than the grid's height: a vertical scroll bar takes its
    // width beside the columns.
    QTest::newRow("24 drives, 22 on the standard page") << 19;
}

void TestMainWindow::bigDrivesShowEveryColumnWhole()
{
    QFETCH(int, more);
    BuildBigMachine(more);
    VOLMAR_CHECK(remakeWindow());
    const QRect screen = m_form->screen()->availableGeometry();
    if (screen.width() < 1024)
        QSKIP("needs a screen at least 1024 pixels wide (the test's own screen file)");
    QVERIFY(m_form->width() > 769);
    QVERIFY(screen.contains(m_form->geometry()));
    // One pixel of play, as the centre of a rectangle is rounded to whole pixels.
    QVERIFY(qAbs(m_form->geometry().center().x() - screen.center().x()) <= 1);
    for (int page = 0; page < 3; ++page) {
        notebook()->setCurrentIndex(page);
        // The names stand in the order of the tabs, so the page number picks the grid shown on it.
        auto* g = grid(std::array{"NORMDRIVES", "VIRTUALDRIVES", "REMOTEDDRIVES"}[page]);
        // Waits for the page to be fitted at its first drawing. Only then is the label column wide
        // enough for 32 characters and past 200 pixels.
        QTRY_VERIFY(g->columnWidth(1) > 200);
        QVERIFY2(g->horizontalHeader()->length() <= g->viewport()->width(),
                 qPrintable(QString("page %1: %2 > %3").arg(page).arg(g->horizontalHeader()->length())
                                .arg(g->viewport()->width())));
        QVERIFY(!g->horizontalScrollBar()->isVisible());
        // The last header text is drawn whole: its last letter lies in the
        // viewport, near the end of the last column.
        auto* header = g->horizontalHeader();
        // Where the last header text ends: the start of section 7, 2 pixels of inset, and the
        // width of the text without its closing blank.
        const int end = header->sectionViewportPosition(7) + 2
            + g->TextWidth(QStringLiteral(" Clustergröße"));
        const int drawn = RightmostDark(header->grab().toImage());
        // The last letter may end a little before its full advance, so up to 7 pixels less are
        // accepted. A header cut off earlier would have its rightmost dark pixel further left.
        QVERIFY2(drawn > end - 8 && drawn <= end, qPrintable(QString("%1 %2").arg(drawn).arg(end)));
        QVERIFY(end < g->viewport()->width());
    }
}

void TestMainWindow::selectionEndsWithTheLastColumn_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("narrowed");
    QTest::newRow("standard page, fitted") << 0 << false;
    QTest::newRow("standard page, last column dragged narrower") << 0 << true;
    // The grids share one width, but on this page the columns need only their headers. That leaves
    // a strip to the right of the last column even when the page is fitted.
    QTest::newRow("virtual page, fitted") << 1 << false;
}

void TestMainWindow::selectionEndsWithTheLastColumn()
{
    QFETCH(int, page);
    QFETCH(bool, narrowed);
    notebook()->setCurrentIndex(page);
    auto* g = grid(std::array{"NORMDRIVES", "VIRTUALDRIVES", "REMOTEDDRIVES"}[page]);
    QTRY_VERIFY(g->isVisible());
    // Halving the last column leaves a free strip on the standard page, where the fitted columns
    // otherwise reach the edge of the viewport.
    if (narrowed)
        g->setColumnWidth(7, g->columnWidth(7) / 2);
    const QRect cell = g->visualRect(g->model()->index(0, 7));
    // The click falls in column 1, yet the whole row is selected; the cell in column 7 is thus
    // highlighted without being clicked itself.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(0, 1)).center());
    QVERIFY(g->selectionModel()->isRowSelected(0, {}));
    // The highlight fills the last cell and stops there, as the header does.
    const QImage rows = g->viewport()->grab().toImage();
    const QImage header = g->horizontalHeader()->viewport()->grab().toImage();
    const int y = cell.center().y();
    const int end = g->horizontalHeader()->length();
    // One pixel inside the left edge, where a cell is empty or begins with blanks, so the colour
    // read is the highlight and not a letter.
    QCOMPARE(QColor(rows.pixel(cell.left() + 1, y)), g->palette().color(QPalette::Highlight));
    // The sections cover the pixels 0 to end - 1. The loop begins at end + 1, so the pixel at end
    // itself is left out. When the columns fill the viewport there is no strip and the loop has
    // nothing to check.
    for (int x = end + 1; x < rows.width(); ++x) {
        QCOMPARE(QColor(rows.pixel(x, y)), g->palette().color(QPalette::Base));
        if (x < header.width())
            QVERIFY(QColor(header.pixel(x, header.height() / 2)) != QColor(164, 200, 240));
    }
}

void TestMainWindow::draggedColumnsStayUntilUncovered()
{
    // The user drags the border of the label column with the mouse, once
    // every exposure of the window being shown has come and been handled.
    QGuiApplication::sync();
    auto* normal = grid("NORMDRIVES");
    auto* header = normal->horizontalHeader();
    const int fitted = normal->columnWidth(1);
    // The last pixel of section 1, which lies within the zone where the header lets the mouse grip
    // the border.
    const int border = header->sectionViewportPosition(1) + fitted - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(border, y));
    // Moved in steps of 10 pixels, as a hand would, so the header sees a drag and not just a press
    // and a release in two places.
    for (int dx = 10; dx <= 60; dx += 10)
        QTest::mouseMove(header->viewport(), QPoint(border + dx, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(border + 60, y));
    // A repaint is no exposure and leaves the dragged width.
    m_form->repaint();
    QGuiApplication::sync();
    const int dragged = normal->columnWidth(1);
    // The mouse travels 60 pixels; 50 are enough, as the header may take up the drag a few pixels
    // late.
    QVERIFY2(dragged >= fitted + 50, qPrintable(QString("%1 -> %2").arg(fitted).arg(dragged)));

    // Covering and uncovering the main window fits the page again: on an X
    // server by another window laid over it, elsewhere by hiding and showing.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QWidget cover;
        cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        // 20 pixels larger than the frame on each side, so no part of the main window stays
        // uncovered.
        cover.setGeometry(m_form->frameGeometry().adjusted(-20, -20, 20, 20));
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        // Whatever the server sent the covered window has been handled.
        QGuiApplication::sync();
        // Being covered alone must not fit the columns; the change is expected only after the
        // cover is gone.
        QCOMPARE(normal->columnWidth(1), dragged);
        cover.hide();
    } else {
        m_form->hide();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form));
    }
    // The exposure arrives as an event after the cover is hidden or the window is shown again, so
    // the check waits for it.
    QTRY_COMPARE(normal->columnWidth(1), fitted);
}

// The second value is the object name of the widget that should have the focus afterwards,
// forwards and backwards from the grid.
void TestMainWindow::tabLeavesTheGrid_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("next");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << "GitterFormat";
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << "StandardNotebook";
}

void TestMainWindow::tabLeavesTheGrid()
{
    QFETCH(int, key);
    QFETCH(QString, next);
    m_form->activateWindow();
    // Without an active window QApplication::focusWidget() is null, and the checks below could not
    // tell where the focus went.
    QVERIFY(QTest::qWaitForWindowActive(m_form));
    auto* normal = grid("NORMDRIVES");
    normal->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(normal));
    normal->setCurrentCell(0, 0);
    // Shift+Tab reaches a widget as Key_Backtab with the Shift modifier held, so both are sent.
    QTest::keyClick(normal, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus && focus != normal);
    // The notebook takes the focus on its tab bar.
    QWidget* named = focus->objectName().startsWith(QLatin1String("qt_")) ? focus->parentWidget() : focus;
    QCOMPARE(named->objectName(), next);
    // By default a Qt table uses Tab to step from cell to cell, which would make this column 1. It
    // staying 0 shows that the key left the grid at once.
    QCOMPARE(normal->currentColumn(), 0);
}

void TestMainWindow::refusalShowsEachLineWhole()
{
    // On the small screen of the refusal, the box shows its five lines (the
    // fourth empty) as four lines of text, none broken in two.
    int bands = -1;
    QString text;
    // ShowScreenRefusal() is expected to return only when its box is closed, so the box has to be
    // examined from a timer that fires in the box's own event loop. The timer is set up and
    // started before the call.
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, &watch, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // Stopped before the box is examined and closed, so the look happens once.
        watch.stop();
        text = box->text();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            bands = DarkBands(label->grab().toImage());
        // Closes the box and lets ShowScreenRefusal() return. The text and picture are taken
        // before, while the box still exists.
        box->button(QMessageBox::Ok)->click();
    });
    watch.start();
    volmar::ShowScreenRefusal();
    // A line broken in two would make five bands. If no box or no label is found, bands stays -1
    // and the comparison fails.
    QCOMPARE(bands, 4);
    // Non-breaking blanks are turned into plain ones, so the expected lines can be written with
    // ordinary blanks. The split keeps the empty fourth line as an entry of its own.
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    QCOMPARE(text.split('\n'),
             (QStringList{"VOLMAR wurde für höhere Bildschirmauflösungen entwickelt",
                          "und benötigt eine Auflösung von mind. 800x600 Pixel.",
                          "Die momentane eingestellte Auflösung ist leider geringer.", "",
                          "Das Programm wird nicht gestartet!"}));
}

// Has to stand outside every other namespace and once per program: it defines the
// volmar::testing::MakeTestObject() that main() calls.
VOLMAR_TEST_MAIN(TestMainWindow)

#include "test_main_window.moc"
