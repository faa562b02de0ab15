// The three windows from the keyboard, on a real X server: a drive row opens
// with Return, Enter or Space; Tab reaches every control in reading order;
// the depth scroll bar follows its keys; the focused tree list and scroll bar
// show that they have the focus.
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStringList>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "drives/drive_tables.h"
#include "drives/inventory.h"
#include "order/order_dialog.h"
#include "platform/windows.h"
#include "tests/open_windows.h"
#include "tests/test_main.h"
#include "tests/test_support.h"
#include "tests/tree_test_support.h"
#include "tests/tree_window_test_support.h"
#include "tree/depth_steps.h"
#include "views/main/drive_grid.h"
#include "views/main/main_window.h"
#include "views/tree/progress_dialog.h"
#include "views/tree/tree_window.h"

using namespace volmar;
using namespace volmar::testing;

namespace {

// One fixed drive C: at `root`, so that opening its tree reads little.
void BuildOneDriveMachine(const QString& root)
{
    DriveInventory& inventory = TheDriveInventory();
    inventory = {};
    inventory.Count = 1;
    DriveRecord& c = inventory.Entries[1];
    c.Kind = 1;
    c.DriveType = 3;
    c.Letter = 'C';
    c.Label = "DATA";
    c.HasLabel = true;
    c.TotalBytes = 200000000;
    c.FreeBytes = 50000000;
    c.UsedBytes = 150000000;
    c.ClusterSize = 4096;
    c.MountPoint = ToUtf8(root);
    BuildDriveTables();
}

// The name a focus stop is known by: a control's own, or for an inner part
// of a control (a notebook's tab bar) that of the control.
QString StopName(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
        return widget->parentWidget() ? StopName(widget->parentWidget()) : QStringLiteral("(unnamed)");
    return widget->objectName();
}

// The controls Tab visits from the one that has the focus, in their order,
// once round (at most `most` stops).
QWidgetList TabCycle(int most = 80)
{
    QWidgetList stops;
    QWidget* first = QApplication::focusWidget();
    for (QWidget* focus = first; focus && stops.size() < most;) {
        stops << focus;
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
        if (focus == first)
            break;
    }
    return stops;
}

QStringList Names(const QWidgetList& widgets)
{
    QStringList names;
    for (const QWidget* widget : widgets)
        names << StopName(widget);
    return names;
}

// Whether the user can put the keyboard on `widget` by Tab: shown, enabled,
// taking Tab focus; of a set of radio buttons only the checked one is a stop.
bool IsTabStop(const QWidget* widget)
{
    if (!widget->isVisible() || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus)
        || widget->focusProxy())
        return false;
    if (const auto* radio = qobject_cast<const QRadioButton*>(widget))
        return radio->isChecked();
    return true;
}

}  // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void keysOpenADriveRow_data();
    void keysOpenADriveRow();
    void clickBelowTheRowsKeepsTheRow();
    void mainWindowTabOrder();
    void treeWindowTabOrder();
    void depthScrollBarFollowsKeys_data();
    void depthScrollBarFollowsKeys();
    void focusShowsOnListAndScrollBar();
    void orderFormTabReachesEveryControl();

private:
    void OpenMainWindow();

    QTemporaryDir m_root;
    TForm2* m_tree = nullptr;
    TForm3* m_progress = nullptr;
    std::unique_ptr<TForm1> m_main;
    std::unique_ptr<TBestellDialog> m_order;
};

void TestKeyboard::initTestCase()
{
    QVERIFY(m_root.isValid());
    VOLMAR_CHECK(MakeSampleDrive(m_root.path()));
    m_tree = new TForm2;
    m_progress = new TForm3;
    m_tree->SetProgressDialog(m_progress);
}

void TestKeyboard::cleanupTestCase()
{
    delete m_tree;
    delete m_progress;
}

void TestKeyboard::cleanup()
{
    if (m_tree->isVisible())
        m_tree->close();
    m_main.reset();
    m_order.reset();
    VOLMAR_VERIFY_NO_WINDOW_LEFT(m_tree, m_progress);
}

void TestKeyboard::OpenMainWindow()
{
    BuildOneDriveMachine(m_root.path());
    TheDriveSelection() = {};
    m_main = std::make_unique<TForm1>(true);
    m_main->SetSideWindows({m_tree, nullptr, nullptr, nullptr});
    m_main->show();
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

void TestKeyboard::keysOpenADriveRow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
}

void TestKeyboard::keysOpenADriveRow()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    VOLMAR_CHECK(OpenMainWindow());
    auto* grid = Child<DriveGrid>(m_main.get(), "NORMDRIVES");
    grid->setFocus(Qt::TabFocusReason);
    grid->setCurrentCell(0, 0);
    QTRY_VERIFY(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(TheDriveSelection().DriveLetter, 'C');
    QCOMPARE(TheDriveSelection().ClusterSize, 4096);
    QTRY_VERIFY(m_tree->isVisible());
    QCOMPARE(m_tree->Table()->Count(), 4u);
}

void TestKeyboard::clickBelowTheRowsKeepsTheRow()
{
    // A click on the empty part of a grid changes nothing: the row stays
    // selected and drawn so, and the keys open it.
    VOLMAR_CHECK(OpenMainWindow());
    auto* grid = Child<DriveGrid>(m_main.get(), "NORMDRIVES");
    grid->setCurrentCell(0, 0);
    QVERIFY(grid->selectionModel()->isRowSelected(0, QModelIndex()));
    const QPoint below(grid->viewport()->width() / 2, grid->viewport()->height() - 5);
    QVERIFY(!grid->indexAt(below).isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    QVERIFY(grid->selectionModel()->isRowSelected(0, QModelIndex()));
    QCOMPARE(grid->currentRow(), 0);
    QTest::keyClick(grid, Qt::Key_Space);
    QTRY_VERIFY(m_tree->isVisible());
}

void TestKeyboard::mainWindowTabOrder()
{
    VOLMAR_CHECK(OpenMainWindow());
    Child<QTabWidget>(m_main.get(), "StandardNotebook")->setFocus(Qt::TabFocusReason);
    QCOMPARE(Names(TabCycle()), (QStringList{"StandardNotebook", "NORMDRIVES", "GitterFormat", "BitBtn1", "BitBtn2",
                                             "BTNBestellen", "BTNProgInfo"}));
}

void TestKeyboard::treeWindowTabOrder()
{
    SelectDrive(m_root.path());
    VOLMAR_CHECK(OpenTreeWindow(m_tree));
    QVERIFY(QTest::qWaitForWindowActive(m_tree));
    Child<QListView>(m_tree, "DynaTreeListBox")->setFocus(Qt::TabFocusReason);
    // The speed buttons stay without the focus; the note of unread
    // directories is hidden on a drive read whole.
    QCOMPARE(Names(TabCycle()), (QStringList{"DynaTreeListBox", "BaumtiefeScrollBar1", "ZurueckButton"}));
}

void TestKeyboard::depthScrollBarFollowsKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("depth");
    QTest::newRow("Right") << int(Qt::Key_Right) << 11;
    QTest::newRow("Left") << int(Qt::Key_Left) << 9;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 13;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 7;
    QTest::newRow("Home") << int(Qt::Key_Home) << 1;
    QTest::newRow("End") << int(Qt::Key_End) << 100;
}

void TestKeyboard::depthScrollBarFollowsKeys()
{
    QFETCH(int, key);
    QFETCH(int, depth);
    SelectDrive(m_root.path());
    TreeDepth() = StandardTreeDepth;
    VOLMAR_CHECK(OpenTreeWindow(m_tree));
    QVERIFY(QTest::qWaitForWindowActive(m_tree));
    auto* bar = Child<QScrollBar>(m_tree, "BaumtiefeScrollBar1");
    bar->setValue(10);
    QCOMPARE(TreeDepth(), 10);
    bar->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(bar->hasFocus());
    QTest::keyClick(bar, Qt::Key(key));
    QCOMPARE(bar->value(), depth);
    QCOMPARE(TreeDepth(), depth);
    // The lines are redrawn, and the bar keeps the focus for the next key.
    const DirectoryTable& table = *m_tree->Table();
    const auto b = *FindEntry(table, "A/B");
    auto* list = Child<QListView>(m_tree, "DynaTreeListBox");
    QCOMPARE(list->model()->index(static_cast<int>(b), 0).data().toString(),
             QString::fromStdString(TreeLine(table, b, depth)));
    QVERIFY(bar->hasFocus());
    QTest::keyClick(bar, Qt::Key_Home);
    QCOMPARE(TreeDepth(), 1);
}

void TestKeyboard::focusShowsOnListAndScrollBar()
{
    SelectDrive(m_root.path());
    VOLMAR_CHECK(OpenTreeWindow(m_tree));
    QVERIFY(QTest::qWaitForWindowActive(m_tree));
    auto* list = Child<QListView>(m_tree, "DynaTreeListBox");
    auto* bar = Child<QScrollBar>(m_tree, "BaumtiefeScrollBar1");
    const QColor highlight = list->palette().color(QPalette::Highlight);
    const auto edge = [](QWidget* widget) {
        return QColor(widget->grab().toImage().pixel(0, widget->height() / 2));
    };
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    // No line is current or selected, and still the list shows the focus.
    QVERIFY(!list->currentIndex().isValid());
    QCOMPARE(edge(list), highlight);
    QVERIFY(edge(bar) != highlight);
    bar->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(bar->hasFocus());
    QCOMPARE(edge(bar), highlight);
    QVERIFY(edge(list) != highlight);
}

void TestKeyboard::orderFormTabReachesEveryControl()
{
    m_order = std::make_unique<TBestellDialog>();
    ShowSideWindow(m_order.get());
    QVERIFY(QTest::qWaitForWindowActive(m_order.get()));
    auto* notebook = m_order->findChild<QTabWidget*>();
    QVERIFY(notebook);
    for (int page = 0; page < notebook->count(); ++page) {
        notebook->setCurrentIndex(page);
        notebook->tabBar()->setFocus(Qt::TabFocusReason);
        const QWidgetList stops = TabCycle();
        QStringList missed;
        for (QWidget* widget : m_order->findChildren<QWidget*>())
            if (IsTabStop(widget) && !stops.contains(widget))
                missed << StopName(widget);
        QVERIFY2(missed.isEmpty(), qPrintable(QStringLiteral("page %1: %2").arg(page).arg(missed.join(", "))));
        // Reading order: a stop lies below the one before it, or beside it
        // to the right (the top of the neighbouring group).
        QPoint last(-1, -1);
        for (QWidget* stop : stops) {
            const QPoint at = stop->mapTo(m_order.get(), QPoint(0, 0));
            QVERIFY2(at.y() >= last.y() - 2 || at.x() > last.x(),
                     qPrintable(QStringLiteral("page %1: %2 comes before %3").arg(page).arg(Names(stops).join(", "),
                                                                                        StopName(stop))));
            last = at;
        }
    }
}

VOLMAR_TEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
