// The tree window and the progress dialog with real widgets: the opening
// scan, cancelling it, selection passes, closing (also in the middle of a
// selection pass) and reopening. The depth controls are tested in
// test_tree_depth.cpp.
#include <algorithm>

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "drives/drive_tables.h"
#include "drives/inventory.h"
#include "modal_answer.h"
#include "platform/windows.h"
#include "tests/open_windows.h"
#include "tests/test_main.h"
#include "tests/test_support.h"
#include "tests/tree_test_support.h"
#include "tests/tree_window_test_support.h"
#include "tree/scanner.h"
#include "tree/tree_lines.h"
#include "views/tree/progress_dialog.h"
#include "views/tree/tree_window.h"

using namespace volmar;
using namespace volmar::testing;

namespace {

// Counts how often a window is shown.
class ShowCounter final : public QObject {
public:
    // The filter only watches w and does not own it; Qt drops a filter from the watched object
    // when the filter is destroyed, so a counter on the stack may go before the window does.
    explicit ShowCounter(QWidget* w) { w->installEventFilter(this); }
    int Shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++Shows;
        // False hands the event on, so the watched window still gets shown; true would swallow the
        // event.
        return false;
    }
};

}  // namespace

// The tests share one tree window and one progress dialog, so each has to leave them closed for
// the next. To act in the middle of a scan or a selection pass, a test sets a zero timer before
// Open() or ClickLine(): it fires when the running work yields to the event loop, and the call
// returns only after that.
class TestTreeWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void controls_data();
    void controls();
    void progressCaptionsKeepClearOfPanels_data();
    void progressCaptionsKeepClearOfPanels();
    void openingScansTheDrive();
    void noLineCarriesTheFocusFrameAfterOpening();
    void cancel_data();
    void cancel();
    void selectionPass();
    void escapeCloses();
    void closingDuringAPass_data();
    void closingDuringAPass();
    void newerClickDuringAPass();
    void fullTableIsTold();
    void showDuringTheScanScansNothingMore();
    void progressDialogCannotBeClosed();
    void driveThatDidNotAnswerIsNamed_data();
    void driveThatDidNotAnswerIsNamed();

private:
    // Makes root the drive C: for the next opening; it has to come before Open(). With label set,
    // one more cluster for the volume label is counted in the totals.
    void Select(const QString& root, std::int64_t cluster = 4096, bool label = false);
    void Open();
    void Close();
    QString Text(const char* name) { return Child<QLabel>(m_form2, name)->text(); }
    QListView* List() { return Child<QListView>(m_form2, "DynaTreeListBox"); }
    // Takes the path below the drive's root with "/" between the names; the empty string is the
    // root line.
    void ClickLine(const char* relativePath);

    // Created in initTestCase() and deleted in cleanupTestCase(); the widgets have no parent that
    // would delete them.
    TForm2* m_form2 = nullptr;
    TForm3* m_form3 = nullptr;
    QTemporaryDir m_dir;     // A { B { 300 files }, C }, D { 1 file }, 250 files in the root
};

void TestTreeWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VOLMAR_CHECK(MakeSampleDrive(m_dir.path()));

    m_form2 = new TForm2;
    m_form3 = new TForm3;
    // The opening scan shows its progress in this dialog, so the two are joined before the first
    // test opens the window.
    m_form2->SetProgressDialog(m_form3);
}

void TestTreeWindow::cleanupTestCase()
{
    // The tree window goes first, as it was handed the dialog.
    delete m_form2;
    delete m_form3;
}

void TestTreeWindow::cleanup()
{
    Close();
    // fullTableIsTold() lowers this limit to 2. Putting it back here rather than in that test also
    // covers the case that the test fails halfway.
    m_form2->SetMaxDirectories(DefaultMaxDirectories);
    VOLMAR_VERIFY_NO_WINDOW_LEFT(m_form2, m_form3);
}

void TestTreeWindow::Select(const QString& root, std::int64_t cluster, bool label)
{
    SelectDrive(root, cluster, label);
}

void TestTreeWindow::Open()
{
    OpenTreeWindow(m_form2);
}

void TestTreeWindow::Close()
{
    // Tests that close the window themselves still pass through here from cleanup(), hence the
    // question whether it is visible.
    if (m_form2->isVisible())
        m_form2->close();
}

void TestTreeWindow::ClickLine(const char* relativePath)
{
    ClickTreeLine(m_form2, relativePath);
}

void TestTreeWindow::controls_data()
{
    // "2" stands for the tree window and "3" for the progress dialog; name is the object name
    // under which the control is looked up.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    QTest::newRow("path header") << "2" << "InfotextPanel1" << " AKTUELLES VERZEICHNIS" << "";
    QTest::newRow("cluster header") << "2" << "InfoTextPanel2" << " CLUSTERGRÖSSE" << "";
    QTest::newRow("current header") << "2" << "InfoTextPanel5" << " AKTUELLES VERZEICHNIS" << "";
    QTest::newRow("branch header") << "2" << "InfotextPanel9" << " ALLE VERZEICHNISSE" << "";
    QTest::newRow("files label") << "2" << "InfoTextPanel6" << "Dateien aktuell" << "";
    QTest::newRow("real bytes label") << "2" << "InfoTextPanel14" << "Tatsächliche Bytes" << "";
    QTest::newRow("branches label") << "2" << "InfoTextPanel11" << "Anhängende Äste" << "";
    QTest::newRow("smaller") << "2" << "BaumKleinerSpeedBut1" << "" << "Baumtiefe verkleinern";
    QTest::newRow("larger") << "2" << "BaumGroesserSpeedBut2" << "" << "Baumtiefe vergrößern";
    QTest::newRow("standard") << "2" << "BaumSTDSpeedBut3" << "Standard" << "Standard-Baumtiefe";
    QTest::newRow("back") << "2" << "ZurueckButton" << "zurück" << "zurück zum Hauptdialog";
    QTest::newRow("headline") << "3" << "Panel1" << "...scanne Verzeichnisse" << "";
    QTest::newRow("current") << "3" << "Label2" << "Aktuell" << "";
    QTest::newRow("paths") << "3" << "Label3" << "Pfade" << "";
    QTest::newRow("files") << "3" << "Label1" << "Dateien" << "";
    QTest::newRow("cancel") << "3" << "BitBtn1" << "Vorgang &abbrechen" << "bricht Einlesevorgang ab!";
}

void TestTreeWindow::controls()
{
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    // The cast gives both branches of the conditional the common type QWidget*, as the two window
    // classes differ.
    QWidget* w = window == "2" ? static_cast<QWidget*>(m_form2) : m_form3;
    QWidget* control = w->findChild<QWidget*>(name);
    QVERIFY(control);
    // A control that is neither a label nor a button has only its hint compared.
    if (auto* label = qobject_cast<QLabel*>(control))
        QCOMPARE(label->text(), text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        QCOMPARE(button->text(), text);
    QCOMPARE(control->toolTip(), hint);

    // These checks of the two windows do not depend on the row and simply run again with each one.
    QCOMPARE(m_form2->windowTitle(), QStringLiteral("Baumdarstellung"));
    QCOMPARE(m_form2->size(), QSize(607, 555));
    QCOMPARE(m_form3->size(), QSize(433, 197));
    QVERIFY(m_form3->windowFlags() & Qt::WindowStaysOnTopHint);
    // Without the close button and the system menu the frame offers no way to close the dialog;
    // progressDialogCannotBeClosed() covers close() and Esc.
    QVERIFY(!(m_form3->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(m_form3->windowFlags() & Qt::WindowSystemMenuHint));
    auto* bar = Child<QScrollBar>(m_form2, "BaumtiefeScrollBar1");
    QCOMPARE(bar->minimum(), 1);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->singleStep(), 1);
    QCOMPARE(bar->pageStep(), 3);
}

void TestTreeWindow::progressCaptionsKeepClearOfPanels_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("panel");
    QTest::newRow("Aktuell") << "Label2" << "Panel2";
    QTest::newRow("Pfade") << "Label3" << "Panel3";
    QTest::newRow("Dateien") << "Label1" << "Panel4";
}

void TestTreeWindow::progressCaptionsKeepClearOfPanels()
{
    QFETCH(QString, label);
    QFETCH(QString, panel);
    auto* caption = m_form3->findChild<QLabel*>(label);
    auto* box = m_form3->findChild<QLabel*>(panel);
    QVERIFY(caption && box);
    // At least five pixels of background lie between the caption's last
    // letter and the panel's bevel.
    const QImage image = m_form3->grab().toImage();
    // Stays -1 if no dark pixel is found, which the first check below reports as an empty caption
    // instead of as a wide gap.
    int rightmost = -1;
    // Searches the caption's rows from its left edge up to the panel, not just to the caption's
    // own right edge. Widget coordinates index the image directly, which holds while one widget
    // pixel is one image pixel. A grey value below 100 counts as a letter, anything lighter as
    // background.
    for (int y = caption->y(); y < caption->y() + caption->height(); ++y)
        for (int x = caption->x(); x < box->x(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                rightmost = std::max(rightmost, x);
    QVERIFY2(rightmost > caption->x(), "the caption draws nothing");
    // The columns strictly between the two: a text ending at 94 before a panel at 100 leaves 95 to
    // 99, that is 100 - 94 - 1 = 5, which just passes.
    QVERIFY2(box->x() - rightmost - 1 >= 5, qPrintable(QStringLiteral("text ends at %1, the panel begins at %2")
                                                       .arg(rightmost).arg(box->x())));
}

void TestTreeWindow::openingScansTheDrive()
{
    Select(m_dir.path(), 4096, true);
    // TreeDepth() returns a reference to the shared depth. It is set before the opening, which
    // takes it over: the scroll bar stands at 3 below, and the lines are compared with TreeLine()
    // at depth 3.
    TreeDepth() = 3;
    QVERIFY(!m_form2->IsInUse());
    VOLMAR_CHECK(Open());
    QVERIFY(m_form2->IsInUse());
    QVERIFY(!m_form3->isVisible());
    QCOMPARE(m_form3->windowTitle(), QStringLiteral("Bearbeite Laufwerk C:"));
    const DirectoryTable* table = m_form2->Table();
    QVERIFY(table);
    // A, A/B, A/C and D. The root is not an entry of the table but has a line of its own, so the
    // list has one row more.
    QCOMPARE(table->Count(), 4u);
    QCOMPARE(List()->model()->rowCount(), 5);
    QCOMPARE(List()->model()->index(0, 0).data().toString(), QStringLiteral(" C:"));
    // Row 0 is the root line and the table's entries count from 1, so an entry's number is also
    // its row.
    const auto b = *FindEntry(*table, "A/B");
    QCOMPARE(List()->model()->index(static_cast<int>(b), 0).data().toString(),
             QString::fromStdString(TreeLine(*table, b, 3)));
    QVERIFY(List()->selectionModel()->selectedRows().isEmpty());

    QCOMPARE(Text("Ausgabe_aktVZ"), QStringLiteral("C:"));
    // The leading blanks are part of the label's text and count in the comparison.
    QCOMPARE(Text("Ausgabe_ClusterSize"), QStringLiteral("        4.096"));
    QCOMPARE(Text("Ausgabe_FilesAkt"), QStringLiteral("250"));
    QCOMPARE(Text("Ausgabe_BytesAkt"), QStringLiteral("2.500"));
    // One cluster for each of the 250 small files and one each for the subdirectories A and D: 252
    // * 4096 = 1,032,192. The label does not count here, only in the total further down.
    QCOMPARE(Text("Ausgabe_tatsBytesAkt"), QStringLiteral("1.032.192")); // 250 + 2 directories
    QCOMPARE(Text("Ausgabe_anhAeste"), QStringLiteral("4"));
    // 250 in the root, 1 in A, 300 in A/B and 1 in D; A/C is empty.
    QCOMPARE(Text("Ausgabe_Filesges"), QStringLiteral("552"));
    // 2,500 in the root, 5,000 in A, 300 in A/B and 7 in D make 7,807. The real bytes after it are
    // 553 + 4 + 1 = 558 clusters of 4096, that is 2,285,568.
    QCOMPARE(Text("Ausgabe_Bytesges"), QStringLiteral("7.807"));
    // 553 clusters of files (a takes two), 4 directories, the label
    QCOMPARE(Text("Ausgabe_tatsBytesges"), QStringLiteral("2.285.568"));
    QCOMPARE(Child<QScrollBar>(m_form2, "BaumtiefeScrollBar1")->value(), 3);
    // Every directory was read whole: no note beside the back button.
    QVERIFY(!Child<QLabel>(m_form2, "HinweisUnvollstaendig")->isVisible());

    Close();
    QVERIFY(!m_form2->IsInUse());
    // Closing frees the table, so a pointer got from Table() earlier, such as table above, must
    // not be used from here on.
    QVERIFY(!m_form2->Table());
    QCOMPARE(List()->model()->rowCount(), 0);
}

void TestTreeWindow::noLineCarriesTheFocusFrameAfterOpening()
{
    Select(m_dir.path());
    VOLMAR_CHECK(Open());
    QVERIFY(List()->selectionModel()->selectedRows().isEmpty());
    // Neither when the window opens nor when the list gets the focus again
    // does a line become the current one, which draws the focus frame.
    QVERIFY(!List()->currentIndex().isValid());
    // The focus has to leave the list before it can come back. The Tab reason matters: a Qt item
    // view without a current line makes one current when it gets the focus, except by mouse.
    Child<QPushButton>(m_form2, "ZurueckButton")->setFocus(Qt::TabFocusReason);
    List()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(List()->hasFocus());
    QVERIFY(!List()->currentIndex().isValid());
    // The root line is painted like every other unselected line: its
    // background beyond the text is the list's own.
    const QRect root = List()->visualRect(List()->model()->index(0, 0));
    const QImage image = List()->viewport()->grab().toImage();
    const QColor base = List()->palette().color(QPalette::Base);
    // One probe at the left edge, where the line's text starts with a blank, and one near the
    // right edge, far beyond " C:". Both lie just below the line's top, where a selection or a
    // frame would change the colour.
    for (const int x : {root.left() + 1, List()->viewport()->width() - 3})
        QCOMPARE(QColor(image.pixel(x, root.top() + 1)), base);
    QVERIFY(List()->selectionModel()->selectedRows().isEmpty());
}

void TestTreeWindow::cancel_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No goes on") << false;
    QTest::newRow("Yes stops") << true;
}

void TestTreeWindow::cancel()
{
    QFETCH(bool, yes);
    Select(m_dir.path());
    // The answer has to be arranged before the click, because the modal box keeps the click from
    // returning until it is answered.
    auto box = AnswerNextBox(yes ? QMessageBox::Yes : QMessageBox::No);
    bool visibleWhenAsked = false;
    // Fires inside Open(), at a point where the scan yields; that the dialog is visible then shows
    // that the scan was really under way.
    QTimer::singleShot(0, m_form3, [&] {
        visibleWhenAsked = m_form3->isVisible();
        Child<QPushButton>(m_form3, "BitBtn1")->click();
    });
    VOLMAR_CHECK(Open());
    QVERIFY(visibleWhenAsked);
    QVERIFY(box->Seen);
    QCOMPARE(box->Text, QStringLiteral("Einlesevorgang abbrechen?"));
    QCOMPARE(box->Icon, QMessageBox::Question);
    QCOMPARE(box->Buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No}));
    // Only Yes sets the flag; merely asking does not.
    QCOMPARE(ScanAborted(), yes);
    // A cancelled scan still opens the window, with what was read.
    QVERIFY(m_form2->isVisible());
    QVERIFY(!m_form3->isVisible());
    const std::int64_t files = m_form2->Figures().FilesGes;
    // How much was read before the scan stopped depends on when it yielded, so only "less than
    // all" can be demanded. After No the count must be complete.
    if (yes)
        QVERIFY(files < 552);
    else
        QCOMPARE(files, 552);

    // The next opening starts with the flag cleared and reads everything.
    Close();
    VOLMAR_CHECK(Open());
    QVERIFY(!ScanAborted());
    QCOMPARE(m_form2->Figures().FilesGes, 552);
}

void TestTreeWindow::selectionPass()
{
    Select(m_dir.path(), 4096, true);
    VOLMAR_CHECK(Open());
    VOLMAR_CHECK(ClickLine("A"));
    // The panel shows the path on the drive C:, not the temporary directory that stands in for it.
    QCOMPARE(Text("Ausgabe_aktVZ"), QStringLiteral("C:\\A"));
    QCOMPARE(Text("Ausgabe_FilesAkt"), QStringLiteral("1"));
    QCOMPARE(Text("Ausgabe_BytesAkt"), QStringLiteral("5.000"));
    // 2 + 1 + 1 clusters, 4 * 4096 = 16,384: the file of 5,000 bytes does not fit into one cluster
    // of 4,096.
    QCOMPARE(Text("Ausgabe_tatsBytesAkt"), QStringLiteral("16.384")); // a (two clusters), B, C
    QCOMPARE(Text("Ausgabe_anhAeste"), QStringLiteral("2"));
    // The one file in A and the 300 in A/B; A/C adds none.
    QCOMPARE(Text("Ausgabe_Filesges"), QStringLiteral("301"));
    QCOMPARE(Text("Ausgabe_Bytesges"), QStringLiteral("5.300"));
    // 305 * 4096 = 1,249,280. The label is counted in the total of a selected branch too, not only
    // in that of the whole drive.
    QCOMPARE(Text("Ausgabe_tatsBytesges"), QStringLiteral("1.249.280")); // 302 + 2 + label
    QCOMPARE(Text("Ausgabe_ClusterSize"), QStringLiteral("        4.096"));
    QCOMPARE(Child<QLabel>(m_form2, "Ausgabe_Filesges")->palette().color(QPalette::WindowText),
             QColor(Qt::black));

    VOLMAR_CHECK(ClickLine("A/C")); // a leaf
    QCOMPARE(Text("Ausgabe_anhAeste"), QStringLiteral("0"));
    QCOMPARE(Text("Ausgabe_Filesges"), QStringLiteral("0"));

    // The root line gives the figures of the whole drive again.
    const QString filesOfDrive = QStringLiteral("552");
    VOLMAR_CHECK(ClickLine(""));
    QCOMPARE(Text("Ausgabe_aktVZ"), QStringLiteral("C:"));
    QCOMPARE(Text("Ausgabe_Filesges"), filesOfDrive);
    QCOMPARE(Text("Ausgabe_tatsBytesges"), QStringLiteral("2.285.568"));

    // Keyboard moves the selection too.
    QTest::keyClick(List(), Qt::Key_Down);
    // From the root line the key leads to row 1 and so to entry 1. Which directory that is depends
    // on the order in which the file system lists them, so the expected path is taken from the
    // table instead of being written out.
    QCOMPARE(Text("Ausgabe_aktVZ"), QString::fromStdString(FullPath(*m_form2->Table(), 1)));
}

void TestTreeWindow::escapeCloses()
{
    Select(m_dir.path());
    VOLMAR_CHECK(Open());
    m_form2->activateWindow();
    // The key is sent only once the window is active, as it is meant for the window and not for
    // the list that receives it.
    QVERIFY(QTest::qWaitForWindowActive(m_form2));
    QTest::keyClick(List(), Qt::Key_Escape);
    // Waits for the closing, which need not be done when keyClick() returns.
    QTRY_VERIFY(!m_form2->isVisible());
    QVERIFY(!m_form2->Table());
    QCOMPARE(List()->model()->rowCount(), 0);
}

void TestTreeWindow::closingDuringAPass_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::newRow("closed") << false;
    QTest::newRow("closed and opened again") << true;
}

void TestTreeWindow::closingDuringAPass()
{
    QFETCH(bool, reopen);
    // The window frees its table while the pass yields; the pass must read
    // nothing from it afterwards, also when a new opening made a new table
    // (AddressSanitizer watches the test build).
    Select(m_dir.path());
    VOLMAR_CHECK(Open());
    bool closedInside = false;
    // Runs while ClickLine() below is still in its pass for A/B, so the window closes underneath
    // that pass.
    QTimer::singleShot(0, m_form2, [&] {
        Child<QPushButton>(m_form2, "ZurueckButton")->click();
        // Has to be read before the reopening, which makes the window visible again.
        closedInside = !m_form2->isVisible();
        if (reopen)
            ShowSideWindow(m_form2);
    });
    VOLMAR_CHECK(ClickLine("A/B"));
    QVERIFY(closedInside);
    if (reopen) {
        QVERIFY(m_form2->isVisible());
        QVERIFY(m_form2->Table());
        // The figures belong to the new opening. The abandoned pass for A/B must not write its 300
        // files over them when it goes on.
        QCOMPARE(Text("Ausgabe_aktVZ"), QStringLiteral("C:"));
        QCOMPARE(Text("Ausgabe_Filesges"), QStringLiteral("552"));
        // A further pass on the new table shows that the abandoned one left nothing behind that
        // blocks or cancels it.
        VOLMAR_CHECK(ClickLine("D"));
        QCOMPARE(Text("Ausgabe_Filesges"), QStringLiteral("1"));
    } else {
        QVERIFY(!m_form2->isVisible());
        QVERIFY(!m_form2->Table());
    }
}

void TestTreeWindow::newerClickDuringAPass()
{
    Select(m_dir.path());
    VOLMAR_CHECK(Open());
    // The click on D comes while the pass for A/B yields, so its pass runs nested in the older one
    // and ends first.
    QTimer::singleShot(0, m_form2, [&] { ClickLine("D"); });
    VOLMAR_CHECK(ClickLine("A/B"));
    // The newer click wins although the older pass gets control back last: D has 1 file of 7
    // bytes, A/B would show 300.
    QCOMPARE(Text("Ausgabe_aktVZ"), QStringLiteral("C:\\D"));
    QCOMPARE(Text("Ausgabe_Filesges"), QStringLiteral("1"));
    QCOMPARE(Text("Ausgabe_Bytesges"), QStringLiteral("7"));
    QCOMPARE(Text("Ausgabe_ClusterSize"), QStringLiteral("        4.096"));
}

void TestTreeWindow::fullTableIsTold()
{
    Select(m_dir.path());
    // The sample drive has four directories, so a table for two is full before the scan is
    // through.
    m_form2->SetMaxDirectories(2);
    auto box = AnswerNextBox(QMessageBox::Ok);
    VOLMAR_CHECK(Open());
    QCOMPARE(m_form2->Table()->Count(), 2u);
    // The box may come up only after the opening has returned, so the test waits for it.
    QTRY_VERIFY(box->Seen);
    QCOMPARE(box->Icon, QMessageBox::Information);
    QVERIFY2(box->Text.contains(QStringLiteral("fassen")), qPrintable(box->Text));
    // A full table does not stop the opening: the window stays with the directories that found
    // room.
    QVERIFY(m_form2->isVisible());
}

void TestTreeWindow::showDuringTheScanScansNothingMore()
{
    Select(m_dir.path());
    ShowCounter progressShows(m_form3);
    bool inUse = false;
    QTimer::singleShot(0, m_form2, [&] {
        // The window counts as in use from the scan on, not just once it is visible.
        inUse = m_form2->IsInUse();
        ShowSideWindow(m_form2); // a second double-click while the scan yields
    });
    VOLMAR_CHECK(Open());
    QVERIFY(inUse);
    // A second scan would have shown the dialog again, and if it had added to the same figures,
    // the files would come to 1104 instead of 552.
    QCOMPARE(progressShows.Shows, 1);
    QCOMPARE(m_form2->Figures().FilesGes, 552);
}

void TestTreeWindow::progressDialogCannotBeClosed()
{
    Select(m_dir.path());
    bool refused = false;
    // Declared out here because the box is arranged inside the timer's function but examined after
    // Open().
    std::shared_ptr<SeenBox> box;
    QTimer::singleShot(0, m_form3, [&] {
        // close() returns false when the dialog refuses; that it is still visible rules out that
        // it was hidden all the same.
        refused = !m_form3->close() && m_form3->isVisible();
        // Esc presses the cancel button: it asks, and No lets the scan go on.
        box = AnswerNextBox(QMessageBox::No);
        m_form3->activateWindow();
        // If the dialog does not become active, no key is sent, the box is never seen and the
        // check after Open() fails.
        if (QTest::qWaitForWindowActive(m_form3))
            QTest::keyClick(m_form3, Qt::Key_Escape);
    });
    VOLMAR_CHECK(Open());
    QVERIFY(refused);
    QVERIFY(box && box->Seen);
    QCOMPARE(box->Text, QStringLiteral("Einlesevorgang abbrechen?"));
    QCOMPARE(m_form2->Figures().FilesGes, 552);
}

void TestTreeWindow::driveThatDidNotAnswerIsNamed_data()
{
    QTest::addColumn<bool>("surveyAnswered");
    QTest::addColumn<QString>("mountPoint"); // in a folder of its own; empty: the sample drive
    QTest::addColumn<QString>("panel");
    // The survey recorded C: as not answering ("???", -1): it is not read,
    // though the directory behind the mount point could be.
    QTest::newRow("no answer to the survey") << false << QString() << QStringLiteral("Laufwerk C: antwortet nicht");
    // Nothing is created under this name, so opening the root fails as for a drive that has
    // vanished since the survey.
    QTest::newRow("root gone since") << true << QStringLiteral("/gone")
                                     << QStringLiteral("Laufwerk C: ist nicht lesbar: nicht vorhanden");
    QTest::newRow("root is a file") << true << QStringLiteral("/file")
                                    << QStringLiteral("Laufwerk C: ist nicht lesbar: ein Teil des Pfades ist kein Verzeichnis");
}

void TestTreeWindow::driveThatDidNotAnswerIsNamed()
{
    QFETCH(bool, surveyAnswered);
    QFETCH(QString, mountPoint);
    QFETCH(QString, panel);
    QTemporaryDir other;
    QVERIFY(other.isValid());
    // The plain file that the row "root is a file" uses as its mount point; it must exist before
    // the opening.
    QFile file(other.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString root = mountPoint.isEmpty() ? m_dir.path() : other.path() + mountPoint;
    DriveInventory& inventory = TheDriveInventory();
    // A copy, because the inventory is shared by the whole program and is replaced below.
    const DriveInventory saved = inventory;
    DriveRecord drive;
    drive.Letter = 'C';
    // -1 for both sizes is how the inventory marks a drive that did not answer the survey.
    drive.TotalBytes = surveyAnswered ? 1000000 : -1;
    drive.FreeBytes = surveyAnswered ? 1000 : -1;
    drive.MountPoint = ToUtf8(root);
    inventory = DriveInventory{};
    inventory.Count = 1;
    // The entries count from 1, so with Count = 1 the only drive is in Entries[1].
    inventory.Entries[1] = drive;
    Select(root);
    // Called without VOLMAR_CHECK, so that the inventory is put back even if the opening fails;
    // the question after it then ends the test.
    Open();
    inventory = saved;
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_form2->Table()->Count(), 0u);
    // The root line is there even with an empty table.
    QCOMPARE(List()->model()->rowCount(), 1);
    QCOMPARE(m_form2->Figures().FilesGes, 0);
    QCOMPARE(Text("Ausgabe_Filesges"), QStringLiteral("0"));
    // The path panel says why the tree is empty, also once the root line is
    // selected.
    QCOMPARE(Text("Ausgabe_aktVZ"), panel);
    // Selecting the root line would otherwise put "C:" into the panel, as in selectionPass(), and
    // the reason would be lost.
    List()->setCurrentIndex(List()->model()->index(0, 0));
    QCOMPARE(Text("Ausgabe_aktVZ"), panel);
    // The panel says it all; the note of unread directories stays hidden.
    QVERIFY(!Child<QLabel>(m_form2, "HinweisUnvollstaendig")->isVisible());
}

VOLMAR_TEST_MAIN(TestTreeWindow)
#include "test_tree_window.moc"
