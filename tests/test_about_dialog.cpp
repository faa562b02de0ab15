// The product information dialog on real widgets: its controls, the twelve
// pages and their looks, the activation rule, the copy button's states and
// the clipboard. Printing is tested in test_about_print.cpp.
#include "tests/test_about_dialog.h"

#include <memory>

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QApplicationStateChangeEvent>
#include <QClipboard>
#include <QFrame>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>

#include "info/about_dialog.h"
#include "info/about_pages.h"
#include "info/tabbed_notebook.h"
#include "platform/displayed_lines.h"
#include "platform/printing.h"
#include "platform/windows.h"
#include "tests/cups_server.h"
#include "tests/modal_answer.h"
#include "tests/open_windows.h"
#include "tests/pdf_text.h"
#include "tests/test_main.h"
#include "tests/test_support.h"

using volmar::testing::BoxWatch;
using volmar::testing::SeenBox;

using volmar::testing::PdfText;
using volmar::testing::PdfWords;

namespace {

// The point in the text area's viewport at character position `position`.
QPoint PointAt(const QPlainTextEdit& memo, int position)
{
    // The point lies one pixel to the right of the caret, inside the character that follows, so a
    // click there lands before that character. Nothing is scrolled: the position must already be
    // visible in the text area.
    QTextCursor cursor(memo.document());
    cursor.setPosition(position);
    const QRect caret = memo.cursorRect(cursor);
    return QPoint(caret.left() + 1, caret.center().y());
}

// Selects from `from` to `to` by dragging the mouse, as a user does.
void DragSelect(QPlainTextEdit& memo, int from, int to)
{
    // Both points are taken before the press, while the text is still unscrolled and unselected.
    QWidget* viewport = memo.viewport();
    const QPoint start = PointAt(memo, from);
    const QPoint end = PointAt(memo, to);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    // The move is built by hand so that it reports the left button as held; the text area extends
    // a selection only while that button is down. `sendEvent` delivers it at once, so the
    // selection is complete before the release.
    QMouseEvent move(QEvent::MouseMove, QPointF(end), QPointF(viewport->mapToGlobal(end)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, end);
}

}  // namespace

// Qt Test runs this once before the first test. The server object then lives through all tests, as
// `cleanup()` leaves it alone.
void TestAboutDialog::initTestCase()
{
    // CUPS requests go to the test's own server, which runs only while the
    // test of a refusing queue needs it.
    m_cups = std::make_unique<volmar::testing::TestCupsServer>();
    m_cups->UseInThisProcess();
}

// Runs before every test, so page, selection and button states start fresh. The main window is
// created but not shown; tests that need a second window to activate show it themselves.
void TestAboutDialog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_main = std::make_unique<QWidget>();
    m_main->resize(200, 100);
    m_dialog = std::make_unique<volmar::TAboutDialog>();
}

// Runs after every test, also after a failed one. The check for leftover windows has to come last,
// when the dialog and the main window are already destroyed.
void TestAboutDialog::cleanup()
{
    m_dialog.reset();
    m_main.reset();
    m_dir.reset();
    VOLMAR_VERIFY_NO_WINDOW_LEFT();
}

// Returns the result instead of using QVERIFY, which can leave only a void function; callers wrap
// it in QVERIFY. The result is false when the window does not become active within Qt's default
// waiting time.
bool TestAboutDialog::showDialog()
{
    volmar::ShowSideWindow(m_dialog.get());
    return QTest::qWaitForWindowActive(m_dialog.get());
}

// Activation arrives through the window system, so the helper waits for it. A failing QVERIFY here
// leaves only the helper, which is why callers go through VOLMAR_CHECK.
void TestAboutDialog::activate(QWidget& window)
{
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// The rectangle is looked up at the time of the click, since the rows change places whenever a tab
// of another row becomes current.
void TestAboutDialog::selectPage(int index)
{
    // A click on the tab, as the user picks it.
    auto* bar = qobject_cast<volmar::MultiRowTabBar*>(notebook()->tabBar());
    // The cast gives null if the notebook's bar is of another class.
    QVERIFY(bar);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->RowTabRect(index).center());
    QCOMPARE(notebook()->currentIndex(), index);
}

// Output is directed to the file before the click. The file is looked for directly after it,
// without waiting, so the button's handler must have finished printing when it returns. No file
// gives an empty string.
QString TestAboutDialog::printShownPage()
{
    // The counter goes up before it is used: the first print of a test program is seite1.pdf, and
    // `m_printed` afterwards still names the newest file.
    const QString pdf = m_dir->filePath(QStringLiteral("seite%1.pdf").arg(++m_printed));
    volmar::testing::PrintToPdfFile(pdf);
    QTest::mouseClick(button("BitBTNPrintPage"), Qt::LeftButton);
    if (!QFile::exists(pdf))
        return {};
    return PdfText(pdf);
}

// This lookup and the two below go by object name and give null when no child of that name and
// type exists, so renaming a control in the dialog breaks them.
QTabWidget* TestAboutDialog::notebook() const
{
    return m_dialog->findChild<QTabWidget*>(QStringLiteral("TabbedNotebook1"));
}

volmar::AboutMemoEdit* TestAboutDialog::memo() const
{
    return m_dialog->findChild<volmar::AboutMemoEdit*>(QStringLiteral("AboutMemo"));
}

QPushButton* TestAboutDialog::button(const char* name) const
{
    return m_dialog->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Position and size are compared before the dialog is shown; only the last two checks need it on
// screen.
void TestAboutDialog::windowAndControls()
{
    volmar::TAboutDialog& dialog = *m_dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("AboutDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("...über"));
    QCOMPARE(dialog.size(), QSize(631, 452));
    QVERIFY(!dialog.isModal());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowSystemMenuHint));

    QVERIFY(notebook());
    QCOMPARE(notebook()->geometry(), QRect(8, 4, 613, 385));
    QCOMPARE(notebook()->count(), 12);
    QVERIFY(memo());
    // The text area belongs to the dialog, not to a tab page. One area serves all twelve pages and
    // lies over the notebook: it spans y 76 to 377, the notebook 4 to 389.
    QCOMPARE(memo()->parentWidget(), &dialog);
    QCOMPARE(memo()->geometry(), QRect(20, 76, 573, 301));
    QVERIFY(memo()->isReadOnly());
    QCOMPARE(memo()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    auto* panel = dialog.findChild<QFrame*>(QStringLiteral("Panel1"));
    QVERIFY(panel);
    QCOMPARE(panel->geometry(), QRect(8, 396, 617, 49));
    QCOMPARE(panel->frameShadow(), QFrame::Sunken);
    QCOMPARE(panel->palette().color(QPalette::Window), QColor(128, 128, 128));
    // Fonts: System 13 pixels for the window, its text area and the print
    // button; the sans-serif family at 11 pixels for the tabs.
    for (const QWidget* w : {static_cast<const QWidget*>(&dialog), static_cast<const QWidget*>(memo()),
                             static_cast<const QWidget*>(button("BitBTNPrintPage"))}) {
        QCOMPARE(w->font().family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(w->font().pixelSize(), 13);
    }
    QCOMPARE(notebook()->tabBar()->font().family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(notebook()->tabBar()->font().pixelSize(), 11);
    QCOMPARE(dialog.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
    // The copy button starts enabled; the first activation disables it.
    QVERIFY(button("BitBtnCopy2Clip")->isEnabled());
    QVERIFY(showDialog());
    QVERIFY(!button("BitBtnCopy2Clip")->isEnabled());
}

// The places are in the dialog's coordinates: a y of 404 falls into the panel's span of 396 to
// 445, but would be outside a panel 49 pixels high if counted from the panel's own top.
void TestAboutDialog::buttons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QRect>("place");
    QTest::newRow("back") << "BitBtn1" << "&zurück zum Programm" << "Rückkehr zum Programm"
                          << QRect(16, 404, 221, 33);
    QTest::newRow("copy") << "BitBtnCopy2Clip" << "&Ausschneiden" << "Kopiert markierten Text in Zwischenablage"
                          << QRect(336, 404, 137, 33);
    QTest::newRow("print") << "BitBTNPrintPage" << "Seite &drucken" << "Druckt sofort angezeigte Seite"
                           << QRect(480, 404, 137, 33);
}

void TestAboutDialog::buttons()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QRect, place);
    auto* b = m_dialog->findChild<QPushButton*>(name);
    QVERIFY(b);
    QCOMPARE(b->text(), caption);
    QCOMPARE(b->toolTip(), hint);
    QCOMPARE(b->geometry(), place);
    QVERIFY(!b->icon().isNull());
}

// Checks the row layout twice, with a tab of the first group current and again after a tab of the
// last group was picked.
void TestAboutDialog::tabsInThreeRows()
{
    QVERIFY(showDialog());
    auto* bar = qobject_cast<volmar::MultiRowTabBar*>(notebook()->tabBar());
    QVERIFY(bar);
    QCOMPARE(bar->RowCount(), 3);
    QStringList captions;
    for (int i = 0; i < notebook()->count(); ++i)
        captions << notebook()->tabText(i);
    QCOMPARE(captions, (QStringList{"Kontakt", "AGB", "Preise", "Haftung", "Programmübersicht", "Nordix (Dos)",
                                    "Lumara'  Icons (Win)", "Lumara' Wavs (Win)", "Lumara' Vocs (Dos)",
                                    "Tavero (Dos)", "Zorbik (Dos)", "Fernic (Dos)"}));
    // Four tabs side by side per row, every tab whole within the bar and
    // above the text area; the current row lies next to the page.
    for (int i = 0; i < 12; ++i) {
        const QRect r = bar->RowTabRect(i);
        QVERIFY(bar->rect().contains(r));
        // The integer division finds the first tab of the row: for tab 6, 6 / 4 * 4 is 4, so tabs
        // 4 to 7 must share the top of tab 4.
        QCOMPARE(r.top(), bar->RowTabRect(i / 4 * 4).top());
        // The tab's corner is mapped to the dialog because the text area's geometry is given in
        // the dialog's coordinates.
        QVERIFY(bar->mapTo(m_dialog.get(), r.bottomLeft()).y() < memo()->geometry().top());
        QVERIFY(bar->fontMetrics().horizontalAdvance(notebook()->tabText(i)) < r.width());
    }
    // Tab 0 is current, so its row must be lower than that of tabs 4 to 7, which in turn stays
    // above that of tabs 8 to 11.
    QVERIFY(bar->RowTabRect(0).top() > bar->RowTabRect(4).top());
    QVERIFY(bar->RowTabRect(4).top() < bar->RowTabRect(8).top());
    // Tab 9 belongs to the row of tabs 8 to 11, which must now have moved below both others.
    VOLMAR_CHECK(selectPage(9));
    QVERIFY(bar->RowTabRect(8).top() > bar->RowTabRect(0).top());
    QVERIFY(bar->RowTabRect(8).top() > bar->RowTabRect(4).top());
    // Hit testing has to agree with the rectangles after the rows have moved, or clicks would pick
    // the wrong tab.
    QCOMPARE(bar->RowTabAt(bar->RowTabRect(6).center()), 6);
}

void TestAboutDialog::pages_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("lines");
    // Line counts in page order. Other tests repeat some of them as plain numbers (13, 130, 20 and
    // 50), so a changed page text needs changes there too.
    const int counts[] = {13, 130, 16, 20, 43, 52, 40, 15, 16, 17, 30, 50};
    for (int i = 0; i < 12; ++i)
        QTest::addRow("%d %s", i, volmar::AboutPages()[static_cast<std::size_t>(i)].Caption) << i << counts[i];
}

void TestAboutDialog::pages()
{
    QFETCH(int, page);
    QFETCH(int, lines);
    QVERIFY(showDialog());
    // The dialog opens on page 0, so that page is checked without a click.
    if (page != 0)
        VOLMAR_CHECK(selectPage(page));
    volmar::AboutMemoEdit& area = *memo();
    QCOMPARE(area.document()->blockCount(), lines);
    // The lines are joined without a final line break: 13 lines have 12 breaks and make 13 blocks.
    QCOMPARE(area.toPlainText(), volmar::AboutPageLines(page).join(QLatin1Char('\n')));
    // Every line fits the text area: none is wrapped on screen.
    QCOMPARE(volmar::DisplayedLines(*memo()).size(), lines);
    // A new page starts at its top with no selection left over.
    QCOMPARE(area.textCursor().position(), 0);
    QVERIFY(!area.textCursor().hasSelection());
    QCOMPARE(area.verticalScrollBar()->value(), 0);
    QVERIFY(area.isVisible());

    const QPalette look = area.palette();
    // Only the contact page has its own colours and a permanent scroll bar; the others use black
    // on the application's base colour.
    if (page == 0) {
        QCOMPARE(look.color(QPalette::Text), QColor(255, 255, 0));
        QCOMPARE(look.color(QPalette::Base), QColor(0, 128, 128));
        QCOMPARE(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(area.verticalScrollBar()->isVisible());
    } else {
        QCOMPARE(look.color(QPalette::Text), QColor(0, 0, 0));
        QCOMPARE(look.color(QPalette::Base), QApplication::palette().color(QPalette::Base));
        QCOMPARE(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!area.verticalScrollBar()->isVisible());
    }
    QVERIFY(!button("BitBtnCopy2Clip")->isEnabled());
}

void TestAboutDialog::pricesLineUpOnScreen()
{
    QVERIFY(showDialog());
    VOLMAR_CHECK(selectPage(2));
    const QTextDocument* document = memo()->document();
    qreal priceX = -1;
    // The first eleven lines hold the prices; the rest of the sixteen are not price lines.
    for (int i = 0; i < 11; ++i) {
        const QTextBlock block = document->findBlockByNumber(i);
        memo()->document()->documentLayout()->blockBoundingRect(block);
        const QTextLine line = block.layout()->lineAt(0);
        // The price starts after the last TAB. Without a TAB, `lastIndexOf` gives -1 and the sum
        // is 0, which the next check rejects.
        const int price = int(block.text().lastIndexOf(QLatin1Char('\t'))) + 1;
        QVERIFY(price > 0);
        const qreal x = line.cursorToX(price);
        // -1 means that no line has been measured yet; the first price sets the column, and the
        // others may differ from it by less than half a pixel.
        if (priceX < 0)
            priceX = x;
        QVERIFY2(qAbs(x - priceX) < 0.5, qPrintable(block.text()));
    }
}

void TestAboutDialog::activationBringsBackContactPage()
{
    m_main->show();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    QVERIFY(showDialog());
    VOLMAR_CHECK(selectPage(2));
    DragSelect(*memo(), 0, 10);
    QVERIFY(button("BitBtnCopy2Clip")->isEnabled());

    // Leaving the dialog keeps page 2; it is the return to it that brings back page 0.
    VOLMAR_CHECK(activate(*m_main));
    QCOMPARE(notebook()->currentIndex(), 2);
    VOLMAR_CHECK(activate(*m_dialog));
    QCOMPARE(notebook()->currentIndex(), 0);
    QCOMPARE(memo()->toPlainText(), volmar::AboutPageLines(0).join(QLatin1Char('\n')));
    QCOMPARE(memo()->palette().color(QPalette::Base), QColor(0, 128, 128));
    QVERIFY(!button("BitBtnCopy2Clip")->isEnabled());

    // Hidden and opened again: the contact page as well.
    VOLMAR_CHECK(selectPage(5));
    m_dialog->hide();
    QVERIFY(showDialog());
    QCOMPARE(notebook()->currentIndex(), 0);
    QCOMPARE(memo()->document()->blockCount(), 13);
}

// The same change of windows as in the test before, but with the application marked as left in
// between; the page then has to stay.
void TestAboutDialog::noActivationFromAnotherApplication()
{
    m_main->show();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    QVERIFY(showDialog());
    VOLMAR_CHECK(selectPage(3));
    VOLMAR_CHECK(activate(*m_main));
    // Sent straight to the application object, this stands in for a switch to another program. It
    // must arrive before the dialog is activated again.
    QApplicationStateChangeEvent leave(Qt::ApplicationInactive);
    QCoreApplication::sendEvent(qApp, &leave);
    VOLMAR_CHECK(activate(*m_dialog));
    QCOMPARE(notebook()->currentIndex(), 3);
    QCOMPARE(memo()->document()->blockCount(), 20);
}

void TestAboutDialog::copyButtonStates()
{
    QVERIFY(showDialog());
    VOLMAR_CHECK(selectPage(1));
    QPushButton* copy = button("BitBtnCopy2Clip");
    volmar::AboutMemoEdit& area = *memo();
    QVERIFY(!copy->isEnabled());

    DragSelect(area, 4, 40);
    QVERIFY(area.textCursor().hasSelection());
    QVERIFY(copy->isEnabled());

    // Picking the tab already shown changes nothing.
    VOLMAR_CHECK(selectPage(1));
    QVERIFY(copy->isEnabled());
    QVERIFY(area.textCursor().hasSelection());

    // A click without dragging leaves an empty selection.
    QTest::mouseClick(area.viewport(), Qt::LeftButton, Qt::NoModifier, PointAt(area, 70));
    QVERIFY(!area.textCursor().hasSelection());
    QVERIFY(!copy->isEnabled());

    // A selection made with the keyboard does not enable the button.
    area.setFocus();
    // The caret stands where the click above left it, so two steps with Shift select two
    // characters. The button follows mouse selections, not every selection.
    QTest::keyClick(&area, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&area, Qt::Key_Right, Qt::ShiftModifier);
    QVERIFY(area.textCursor().hasSelection());
    QVERIFY(!copy->isEnabled());

    // A page change disables it.
    DragSelect(area, 4, 40);
    QVERIFY(copy->isEnabled());
    VOLMAR_CHECK(selectPage(2));
    QVERIFY(!copy->isEnabled());
}

void TestAboutDialog::copyPutsExactSelectionOnClipboard()
{
    QVERIFY(showDialog());
    VOLMAR_CHECK(selectPage(3));
    volmar::AboutMemoEdit& area = *memo();
    const QString text = area.toPlainText();
    // From inside the third line to inside the fifth, across two line ends.
    const int from = int(text.indexOf(QStringLiteral("Sorgfalt")));
    const int to = int(text.indexOf(QStringLiteral("Umgebung")));
    // `indexOf` gives -1 for a missing word; this check stops the test before it drags to a wrong
    // place.
    QVERIFY(from > 0 && to > from);
    DragSelect(area, from, to);
    // Makes sure that the drag hit the exact characters, as the expected text is cut out by the
    // same positions.
    QCOMPARE(area.textCursor().selectionStart(), from);
    QCOMPARE(area.textCursor().selectionEnd(), to);

    // A known text goes in first, so a copy that does nothing cannot pass on old contents.
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
    QTest::mouseClick(button("BitBtnCopy2Clip"), Qt::LeftButton);
    const QString expected = text.mid(from, to - from);
    // The copied text must have ordinary line breaks; `QTextCursor::selectedText()` would give
    // paragraph separators (U+2029) instead.
    QVERIFY(expected.contains(QLatin1Char('\n')));
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasHtml());
    // The page and the selection stay as they were.
    QCOMPARE(area.toPlainText(), text);
    QCOMPARE(area.textCursor().selectionStart(), from);
    QCOMPARE(area.textCursor().selectionEnd(), to);

    // Without a selection the clipboard keeps what it holds.
    QTest::mouseClick(area.viewport(), Qt::LeftButton, Qt::NoModifier, PointAt(area, 5));
    QTest::mouseClick(button("BitBtnCopy2Clip"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
}

// Left and Up go back, Right and Down go forward, both past the ends: 0 to 11, 11 to 0, 0 to 1,
// then with two steps up 1 to 0 to 11. The block counts show that the text follows the tab.
void TestAboutDialog::tabKeysWrapAround()
{
    QVERIFY(showDialog());
    QTabBar* bar = notebook()->tabBar();
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Left);
    QCOMPARE(notebook()->currentIndex(), 11);
    QCOMPARE(memo()->document()->blockCount(), 50);
    QTest::keyClick(bar, Qt::Key_Down);
    QCOMPARE(notebook()->currentIndex(), 0);
    QCOMPARE(memo()->document()->blockCount(), 13);
    QTest::keyClick(bar, Qt::Key_Right);
    QCOMPARE(notebook()->currentIndex(), 1);
    QTest::keyClick(bar, Qt::Key_Up);
    QTest::keyClick(bar, Qt::Key_Up);
    QCOMPARE(notebook()->currentIndex(), 11);
}

void TestAboutDialog::escapeAndBackButtonHide()
{
    QVERIFY(showDialog());
    QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    QTRY_VERIFY(!m_dialog->isVisible());
    QVERIFY(showDialog());
    QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);
    QTRY_VERIFY(!m_dialog->isVisible());
    QVERIFY(showDialog());
    // `close()` returns false because the close is refused, yet the dialog is hidden.
    QVERIFY(!m_dialog->close());
    QVERIFY(!m_dialog->isVisible());
}

// The main function for the methods in test_about_print.cpp as well, since they belong to the same
// class; a second one there would not link.
VOLMAR_TEST_MAIN(TestAboutDialog)
