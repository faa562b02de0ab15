// The depth controls of the tree window with real widgets: the steps of the
// two buttons, their edges, the standard button, the scroll bar, the lines
// following the depth in place, the selection kept without a new selection
// pass, and the notice of a rebuild of more than 150 lines.
#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "tests/open_windows.h"
#include "tests/test_main.h"
#include "tests/test_support.h"
#include "tests/tree_test_support.h"
#include "tests/tree_window_test_support.h"
#include "tree/tree_lines.h"
#include "views/tree/progress_dialog.h"
#include "views/tree/tree_window.h"

using namespace volmar;
using namespace volmar::testing;

// Runs every test against one pair of windows built in initTestCase, so only the sample drive's
// files and the two forms outlast a test. A test selects a drive root, opens the tree window,
// works the depth controls by mouse click or scroll bar value, then compares TreeDepth() with what
// the widgets show. Tests that need a known depth set it first instead of relying on the one
// before. QtTest calls cleanup() after each test and each data row, which closes the window again.
class TestTreeDepth : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void depthButtonSequences();
    void depthEdges();
    void depthChangeKeepsSelectionAndStartsNoPass();
    void rebuildNotice_data();
    void rebuildNotice();

private:
    void Select(const QString& root) { SelectDrive(root); }
    void Open() { OpenTreeWindow(m_form2); }
    void Close()
    {
        // May be called twice: rebuildNotice closes the window itself, and cleanup() then finds it
        // hidden and does nothing.
        if (m_form2->isVisible())
            m_form2->close();
    }
    QString Text(const char* name) { return Child<QLabel>(m_form2, name)->text(); }
    QListView* List() { return Child<QListView>(m_form2, "DynaTreeListBox"); }
    void ClickLine(const char* relativePath) { ClickTreeLine(m_form2, relativePath); }

    TForm2* m_form2 = nullptr;
    TForm3* m_form3 = nullptr;
    QTemporaryDir m_dir; // the sample drive
};

void TestTreeDepth::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VOLMAR_CHECK(MakeSampleDrive(m_dir.path()));
    m_form2 = new TForm2;
    m_form3 = new TForm3;
    m_form2->SetProgressDialog(m_form3);
}

void TestTreeDepth::cleanupTestCase()
{
    delete m_form2;
    delete m_form3;
}

void TestTreeDepth::cleanup()
{
    // Closing comes before the check, since a test that fails halfway returns with the window
    // still open.
    Close();
    VOLMAR_VERIFY_NO_WINDOW_LEFT(m_form2, m_form3);
}

void TestTreeDepth::depthButtonSequences()
{
    Select(m_dir.path());
    VOLMAR_CHECK(Open());
    auto* bar = Child<QScrollBar>(m_form2, "BaumtiefeScrollBar1");
    bar->setValue(1);
    QCOMPARE(TreeDepth(), 1);

    // Steps of 1 up to 10, of 2 up to 30, then of 4. The last step is cut short: 98 + 4 would be
    // 102, so the depth stops at 100.
    QList<int> expectedUp;
    for (int d = 1; d <= 10; ++d)
        expectedUp << d;
    for (int d = 12; d <= 30; d += 2)
        expectedUp << d;
    for (int d = 34; d <= 98; d += 4)
        expectedUp << d;
    expectedUp << 100;

    QList<int> up{TreeDepth()};
    auto* larger = Child<QToolButton>(m_form2, "BaumGroesserSpeedBut2");
    // 37 clicks lead from 1 to 100. The limit of 60 ends the loop if a click stops changing the
    // depth, and the list comparison then fails.
    for (int n = 0; n < 60 && TreeDepth() < 100; ++n) {
        QTest::mouseClick(larger, Qt::LeftButton);
        up << TreeDepth();
        QCOMPARE(bar->value(), TreeDepth());
    }
    QCOMPARE(up, expectedUp);
    QTest::mouseClick(larger, Qt::LeftButton); // at 100 nothing happens
    QCOMPARE(TreeDepth(), 100);

    // Not the way up reversed: counting down by 4 from 100 meets 32, not 34, and from 32 the step
    // is 2, giving 30.
    QList<int> expectedDown{100};
    for (int d = 96; d >= 32; d -= 4)
        expectedDown << d;
    for (int d = 30; d >= 10; d -= 2)
        expectedDown << d;
    for (int d = 9; d >= 1; --d)
        expectedDown << d;
    QList<int> down{TreeDepth()};
    auto* smaller = Child<QToolButton>(m_form2, "BaumKleinerSpeedBut1");
    for (int n = 0; n < 60 && TreeDepth() > 1; ++n) {
        QTest::mouseClick(smaller, Qt::LeftButton);
        down << TreeDepth();
        QCOMPARE(bar->value(), TreeDepth());
    }
    QCOMPARE(down, expectedDown);
    QTest::mouseClick(smaller, Qt::LeftButton); // at 1 nothing happens
    QCOMPARE(TreeDepth(), 1);
}

void TestTreeDepth::depthEdges()
{
    Select(m_dir.path());
    VOLMAR_CHECK(Open());
    auto* bar = Child<QScrollBar>(m_form2, "BaumtiefeScrollBar1");
    auto* larger = Child<QToolButton>(m_form2, "BaumGroesserSpeedBut2");
    auto* smaller = Child<QToolButton>(m_form2, "BaumKleinerSpeedBut1");
    auto* standard = Child<QToolButton>(m_form2, "BaumSTDSpeedBut3");
    // The buttons never reach 29 when started from 1 or 100, so the scroll bar sets it. From 29
    // the step up is already 4, to 33, and from 33 it is 4 down again, while 28 goes to 30 and 32
    // goes to 30.
    bar->setValue(29);
    QCOMPARE(TreeDepth(), 29);
    QTest::mouseClick(larger, Qt::LeftButton);
    QCOMPARE(TreeDepth(), 33);
    QTest::mouseClick(smaller, Qt::LeftButton);
    QCOMPARE(TreeDepth(), 29);

    // The lines follow the depth.
    const DirectoryTable& table = *m_form2->Table();
    const auto b = *FindEntry(table, "A/B");
    QTest::mouseClick(standard, Qt::LeftButton);
    QCOMPARE(TreeDepth(), 3);
    // The entry's index in the table is also its row in the list's model.
    QCOMPARE(List()->model()->index(static_cast<int>(b), 0).data().toString(),
             QString::fromStdString(TreeLine(table, b, 3)));

    // Standard at 3 rebuilds nothing.
    QSignalSpy redraws(List()->model(), &QAbstractItemModel::dataChanged);
    QTest::mouseClick(standard, Qt::LeftButton);
    QCOMPARE(redraws.count(), 0);
    QTest::mouseClick(larger, Qt::LeftButton);
    // One depth change is announced by a single dataChanged, not one for each line.
    QCOMPARE(redraws.count(), 1);
    QCOMPARE(List()->model()->index(static_cast<int>(b), 0).data().toString(),
             QString::fromStdString(TreeLine(table, b, 4)));
}

void TestTreeDepth::depthChangeKeepsSelectionAndStartsNoPass()
{
    Select(m_dir.path());
    VOLMAR_CHECK(Open());
    VOLMAR_CHECK(ClickLine("A/B"));
    const QString files = Text("Ausgabe_Filesges");
    QCOMPARE(files, QStringLiteral("300"));
    // Created after the line was clicked, so that it records only what the depth change paints. A
    // text shown briefly would be gone from the label by the time the click returns.
    PaintLog cluster(Child<QLabel>(m_form2, "Ausgabe_ClusterSize"));
    const int selected = List()->selectionModel()->selectedRows().value(0).row();
    QTest::mouseClick(Child<QToolButton>(m_form2, "BaumGroesserSpeedBut2"), Qt::LeftButton);
    // With the selection lost, value(0) would yield an invalid index, whose row is -1.
    QCOMPARE(List()->selectionModel()->selectedRows().value(0).row(), selected);
    QVERIFY(!cluster.Texts.contains(QStringLiteral("...rechne ")));
    QCOMPARE(Text("Ausgabe_Filesges"), files);
    QCOMPARE(Text("Ausgabe_aktVZ"), QStringLiteral("C:\\A\\B"));
    // The click went to a button, yet the list must end up with the focus; the macro keeps
    // processing events while it waits.
    QTRY_VERIFY(List()->hasFocus());
}

void TestTreeDepth::rebuildNotice_data()
{
    QTest::addColumn<int>("directories");
    QTest::addColumn<bool>("notice");
    // The two rows sit on either side of the limit: 150 lines still pass without the notice, 151
    // show it.
    QTest::newRow("150 directories") << 150 << false;
    QTest::newRow("151 directories") << 151 << true;
}

void TestTreeDepth::rebuildNotice()
{
    QFETCH(int, directories);
    QFETCH(bool, notice);
    QTemporaryDir dir;
    for (int n = 0; n < directories; ++n)
        VOLMAR_CHECK(MakeDir(dir.path() + "/d" + QString::number(n)));
    Select(dir.path());
    VOLMAR_CHECK(Open());
    // The root is not counted, so the number of directories made is exactly the number compared
    // with the limit.
    QCOMPARE(m_form2->Table()->Count(), std::uint32_t(directories));
    auto* path = Child<QLabel>(m_form2, "Ausgabe_aktVZ");
    PaintLog log(path);
    // Going to the standard depth of 3 first makes sure the next click rebuilds, from 3 to 4; at
    // 100 it would do nothing.
    QTest::mouseClick(Child<QToolButton>(m_form2, "BaumSTDSpeedBut3"), Qt::LeftButton);
    QTest::mouseClick(Child<QToolButton>(m_form2, "BaumGroesserSpeedBut2"), Qt::LeftButton);
    QCOMPARE(log.Texts.contains(QStringLiteral(" ...berechne Aststruktur")), notice);
    // The notice is temporary: afterwards the label shows the path in black again.
    QCOMPARE(path->text(), QStringLiteral("C:"));
    QCOMPARE(path->palette().color(QPalette::WindowText), QColor(Qt::black));
    // Closed here because the local directory is deleted on return, before cleanup() runs.
    Close();
}

VOLMAR_TEST_MAIN(TestTreeDepth)
#include "test_tree_depth.moc"
