// The documentation viewer on real widgets: what it shows for the files a
// user may have beside the program, its error boxes, and when it reads the
// file again.
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QApplicationStateChangeEvent>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QWidget>

#include "info/doc_viewer.h"
#include "platform/displayed_lines.h"
#include "platform/windows.h"
#include "tests/modal_answer.h"
#include "tests/open_windows.h"
#include "tests/test_main.h"
#include "tests/test_support.h"

using volmar::testing::BoxWatch;
using volmar::testing::SeenBox;
using volmar::testing::WriteFile;
using volmar::testing::WriteFile;

namespace {

// `count` numbered lines ending in `lineEnd`.
QByteArray NumberedLines(int count, const QByteArray& lineEnd = "\n", const QByteArray& word = "Zeile")
{
    // The final line ends in `lineEnd` too, so three lines with "\n" give "Zeile 1\nZeile 2\nZeile
    // 3\n", and the rows below expect the text without that last line end.
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += word + ' ' + QByteArray::number(i) + lineEnd;
    return bytes;
}

// `size` bytes of text in lines of 63 characters and a line feed.
QByteArray TextOfSize(qsizetype size)
{
    QByteArray bytes;
    // The byte at index 63, 127 and so on is the line feed. 32758 is 511 * 64 + 54, so that text
    // ends in a line of 54 letters without a line feed, and the viewer must show it byte for byte.
    while (bytes.size() < size)
        bytes += (bytes.size() % 64 == 63) ? '\n' : char('a' + bytes.size() % 26);
    return bytes;
}

// Null when the viewer has no such child; windowAndControls() checks for that, the other tests use
// the pointer directly.
QPlainTextEdit* MemoOf(QWidget& viewer)
{
    return viewer.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
}

}  // namespace

// Qt Test calls init() and cleanup() around each test function, and around each row of a
// data-driven one, so every run has its own folder and a viewer that has not been shown yet. The
// tests put a file at m_path, show the viewer, and move the focus between it and m_main to see
// when the text area changes.
class TestDocViewer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windowAndControls();
    void showsWhatTheFileHolds_data();
    void showsWhatTheFileHolds();
    void readsBesideTheProgram();
    void reloadsWhenFocusComesBackFromAnotherWindow();
    void noReloadWhenComingBackFromAnotherApplication();
    void closingHidesAndReopeningReloads();
    void nextActivationTriesAgainAfterAnError();

private:
    // Shows the viewer and waits until it is active.
    bool showViewer();
    void activate(QWidget& window);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<volmar::TForm4> m_viewer;
    // Only the path is set up by init(); nothing exists there until a test makes it, which is what
    // the "missing" row relies on.
    QString m_path;
};

void TestDocViewer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("VOLMAR.TXT"));
    m_main = std::make_unique<QWidget>();
    m_main->setObjectName(QStringLiteral("Form1"));
    m_main->resize(200, 100);
    m_viewer = std::make_unique<volmar::TForm4>();
    // Without this call the viewer would look in the program's own folder, as
    // readsBesideTheProgram() shows, and the files written to m_path would have no effect.
    m_viewer->SetDocumentationFolder(m_dir->path());
}

// The windows go before the folder they read from, and the check for windows left open comes last,
// when the test's own two are already destroyed.
void TestDocViewer::cleanup()
{
    m_viewer.reset();
    m_main.reset();
    m_dir.reset();
    VOLMAR_VERIFY_NO_WINDOW_LEFT();
}

// Gives false when the viewer does not become active in time. The tests that may meet an error box
// call ShowSideWindow() themselves, since with a modal box open the viewer need not be the active
// window.
bool TestDocViewer::showViewer()
{
    volmar::ShowSideWindow(m_viewer.get());
    return QTest::qWaitForWindowActive(m_viewer.get());
}

// A failing QVERIFY returns from this function alone and the calling test would run on, so callers
// wrap the call in VOLMAR_CHECK.
void TestDocViewer::activate(QWidget& window)
{
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

void TestDocViewer::windowAndControls()
{
    volmar::TForm4& viewer = *m_viewer;
    QCOMPARE(viewer.objectName(), QStringLiteral("Form4"));
    QCOMPARE(viewer.windowTitle(), QStringLiteral("Programmdokumentation"));
    QCOMPARE(viewer.size(), QSize(631, 452));
    QVERIFY(!(viewer.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(viewer.windowFlags() & Qt::WindowSystemMenuHint));
    QVERIFY(!viewer.isVisible());

    QPlainTextEdit* memo = MemoOf(viewer);
    QVERIFY(memo);
    QCOMPARE(memo->geometry(), QRect(0, 0, 631, 401));
    QVERIFY(memo->isReadOnly());
    // Being read-only does not imply this: QPlainTextEdit may then leave selection to the mouse,
    // with no caret for the keys to move.
    QVERIFY(memo->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // With no horizontal scroll bar, a line wider than the area can be read in full only if it
    // wraps.
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo->font().family(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(memo->font().pixelSize(), 13);

    auto* back = viewer.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    QVERIFY(back);
    QCOMPARE(back->text(), QStringLiteral(" ...zurück"));
    // The button is centred, (631 - 249) / 2 = 191, with 7 pixels between it and the text area
    // (408 - 401) and 7 below it (452 - 445).
    QCOMPARE(back->geometry(), QRect(191, 408, 249, 37));
}

void TestDocViewer::showsWhatTheFileHolds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");     // the text area's text; "%1" stands for the path
    QTest::addColumn<QString>("errorBox");  // the error box's text, empty when none

    // Three lines, the middle one of two blanks, so the line count check expects 3 blocks. This
    // text stands in the text area itself and no box opens.
    const QString missing = QStringLiteral(
        "Datei »%1« wurde im Programmverzeichnis nicht gefunden!\n  \nKein Text verfügbar!");
    QTest::newRow("present") << "file" << QByteArray("VOLMAR\nZweite Zeile\n")
                             << "VOLMAR\nZweite Zeile" << QString();
    QTest::newRow("missing") << "none" << QByteArray() << missing << QString();
    QTest::newRow("directory named VOLMAR.TXT") << "directory" << QByteArray() << missing << QString();
    // Opening a FIFO for reading normally blocks until a writer comes, so this row would hang if
    // the viewer simply opened whatever has the name.
    QTest::newRow("FIFO named VOLMAR.TXT") << "fifo" << QByteArray() << missing << QString();
    QTest::newRow("exactly 32758 bytes") << "file" << TextOfSize(32758)
                                         << QString::fromLatin1(TextOfSize(32758)) << QString();
    // One byte above the largest size shown: the box opens and the text area stays empty, with no
    // shortened text.
    QTest::newRow("32759 bytes") << "file" << TextOfSize(32759) << QString()
                                 << QStringLiteral("Text ist größer als 32 KB");
    // The length is given because a plain literal would end at the NUL: 9 + 4 + 1 + 10 + 1 = 25
    // bytes. The text shown stops before the NUL.
    QTest::newRow("NUL byte") << "file" << QByteArray("sichtbar\nauch\0unsichtbar\n", 25) << "sichtbar\nauch"
                              << QString();
    QTest::newRow("lone LF") << "file" << NumberedLines(3, "\n") << "Zeile 1\nZeile 2\nZeile 3" << QString();
    QTest::newRow("CR LF") << "file" << NumberedLines(3, "\r\n") << "Zeile 1\nZeile 2\nZeile 3" << QString();
    QTest::newRow("lone CR") << "file" << NumberedLines(3, "\r") << "Zeile 1\nZeile 2\nZeile 3" << QString();
    // The euro sign and the German quotation marks have no place in Latin-1, so this row tells the
    // two encodings apart.
    QTest::newRow("Windows-1252") << "fixture" << QByteArray()
                                  << "Grüße aus München\nPreis: 34,00 DM € „Anführung“" << QString();
    QTest::newRow("empty") << "file" << QByteArray() << QString() << QString();
    // The final line end starts no further line; empty lines before it stay.
    QTest::newRow("empty last line kept") << "file" << QByteArray("a\r\n\r\n") << "a\n" << QString();
    QTest::newRow("no final line end") << "file" << QByteArray("a\nb") << "a\nb" << QString();
    QTest::newRow("cannot be opened") << "loop" << QByteArray() << QString()
                                      << QStringLiteral("Kann Datei %1 nicht öffnen");
}

void TestDocViewer::showsWhatTheFileHolds()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(QString, errorBox);
    // The system calls below need the path as bytes in the file system's encoding.
    const QByteArray native = QFile::encodeName(m_path);
    if (kind == QLatin1String("file")) {
        QVERIFY(WriteFile(m_path, bytes));
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("VOLMAR.TXT")));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(native.constData(), 0644), 0);
    } else if (kind == QLatin1String("loop")) {
        // The relative target is resolved in the link's own folder, so the link points to itself
        // and opening it fails, although the name exists.
        QCOMPARE(::symlink("VOLMAR.TXT", native.constData()), 0);
    } else if (kind == QLatin1String("fixture")) {
        QVERIFY(QFile::copy(QStringLiteral(VOLMAR_TEST_DATA "/info/cp1252.txt"), m_path));
    }

    // The watch must exist before the viewer is shown, since the box may open as soon as events
    // are processed.
    BoxWatch box;
    volmar::ShowSideWindow(m_viewer.get());
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
    QPlainTextEdit* memo = MemoOf(*m_viewer);
    if (errorBox.isEmpty()) {
        // An error box would be opened by a zero-time call queued as the
        // window was shown; one queued now runs after it, inside that box
        // if there is one.
        bool ran = false;
        bool modal = false;
        QTimer::singleShot(0, m_viewer.get(), [&] {
            ran = true;
            modal = QApplication::activeModalWidget() != nullptr;
        });
        QTRY_VERIFY(ran);
        QVERIFY(!modal);
        QVERIFY(!box->Seen);
    } else {
        QTRY_VERIFY(box->Seen);
        // arg() is used only where there is a "%1"; without a place marker QString prints a
        // warning.
        QCOMPARE(box->Text, errorBox.contains(QLatin1String("%1")) ? errorBox.arg(m_path) : errorBox);
        QCOMPARE(box->Title, QStringLiteral("VOLMAR"));
        QCOMPARE(int(box->Icon), int(QMessageBox::Critical));
    }
    QCOMPARE(memo->toPlainText(), shown.contains(QLatin1String("%1")) ? shown.arg(m_path) : shown);
    // As many lines on the screen as the file has: no empty one after the last.
    if (!shown.isEmpty())
        QCOMPARE(memo->document()->blockCount(), int(shown.count(QLatin1Char('\n'))) + 1);
    // Holds for every row: the caret is at the start, whether a text, the missing message or
    // nothing is shown.
    QCOMPARE(memo->textCursor().position(), 0);
    QVERIFY(m_viewer->isVisible());
}

void TestDocViewer::readsBesideTheProgram()
{
    // The build places VOLMAR.TXT beside every program, the tests included.
    volmar::TForm4 viewer;
    QCOMPARE(viewer.DocumentationPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/VOLMAR.TXT"));
    volmar::ShowSideWindow(&viewer);
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QPlainTextEdit* memo = MemoOf(viewer);
    QVERIFY(memo->toPlainText().startsWith(QStringLiteral("VOLMAR V1.00 - Programmdokumentation\n")));
    // The documentation's tables and columns stand as written: no line of
    // it is wrapped in the text area.
    QCOMPARE(volmar::DisplayedLines(*memo).size(), memo->toPlainText().split(QLatin1Char('\n')).size());
}

void TestDocViewer::reloadsWhenFocusComesBackFromAnotherWindow()
{
    QVERIFY(WriteFile(m_path, NumberedLines(300)));
    m_main->show();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    QVERIFY(showViewer());
    QPlainTextEdit* memo = MemoOf(*m_viewer);
    QCOMPARE(memo->document()->blockCount(), 300);

    // The user scrolls to the middle and moves the caret there.
    QTextCursor middle(memo->document()->findBlockByNumber(150));
    memo->setTextCursor(middle);
    // Set after the caret, because setTextCursor() may scroll to make the caret visible.
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum() / 2);
    // If all 300 lines fitted in the area, the value would be 0 here and the check for 0 after the
    // reload would prove nothing.
    QVERIFY(memo->verticalScrollBar()->value() > 0);

    QVERIFY(WriteFile(m_path, NumberedLines(300, "\n", "Neu")));
    VOLMAR_CHECK(activate(*m_main));
    // Losing the focus reads nothing: the old text stays until the viewer is activated again.
    QVERIFY(memo->toPlainText().startsWith(QStringLiteral("Zeile 1\n")));
    VOLMAR_CHECK(activate(*m_viewer));
    QVERIFY(memo->toPlainText().startsWith(QStringLiteral("Neu 1\n")));
    QCOMPARE(memo->textCursor().position(), 0);
    QCOMPARE(memo->verticalScrollBar()->value(), 0);
}

void TestDocViewer::noReloadWhenComingBackFromAnotherApplication()
{
    QVERIFY(WriteFile(m_path, "alt\n"));
    m_main->show();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    QVERIFY(showViewer());
    QPlainTextEdit* memo = MemoOf(*m_viewer);
    QCOMPARE(memo->toPlainText(), QStringLiteral("alt"));

    QVERIFY(WriteFile(m_path, "neu\n"));
    VOLMAR_CHECK(activate(*m_main));
    // Sent between the two activations, this makes the viewer's return count as coming from
    // another application. Without it the steps match the test above, where the new text is
    // loaded. sendEvent() delivers at once, so the order is certain.
    QApplicationStateChangeEvent leave(Qt::ApplicationInactive);
    QCoreApplication::sendEvent(qApp, &leave);
    VOLMAR_CHECK(activate(*m_viewer));
    QCOMPARE(memo->toPlainText(), QStringLiteral("alt"));
}

void TestDocViewer::closingHidesAndReopeningReloads()
{
    QVERIFY(WriteFile(m_path, "erste Fassung\n"));
    QVERIFY(showViewer());
    QPlainTextEdit* memo = MemoOf(*m_viewer);
    QTest::mouseClick(m_viewer->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    QTRY_VERIFY(!m_viewer->isVisible());

    // Changed while the viewer is hidden: the next opening shows it.
    QVERIFY(WriteFile(m_path, "zweite Fassung\n"));
    // Hiding leaves the old text in place, so the new text further down must come from the
    // reopening.
    QCOMPARE(memo->toPlainText(), QStringLiteral("erste Fassung"));
    QVERIFY(showViewer());
    QCOMPARE(memo->toPlainText(), QStringLiteral("zweite Fassung"));

    // The window system's close command hides it as well.
    QVERIFY(!m_viewer->close());
    QVERIFY(!m_viewer->isVisible());
}

void TestDocViewer::nextActivationTriesAgainAfterAnError()
{
    // 40000 bytes is above the limit of 32758, so the first showing ends in the error box.
    QVERIFY(WriteFile(m_path, TextOfSize(40000)));
    m_main->show();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    BoxWatch box;
    volmar::ShowSideWindow(m_viewer.get());
    QTRY_VERIFY(box->Seen);
    QPlainTextEdit* memo = MemoOf(*m_viewer);
    QVERIFY(memo->toPlainText().isEmpty());
    // The box must be gone first, as a modal box keeps the other windows from being used.
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);

    QVERIFY(WriteFile(m_path, "jetzt passt es\n"));
    VOLMAR_CHECK(activate(*m_main));
    // The failed reading leaves nothing behind that stops a later one: this activation loads the
    // short file.
    VOLMAR_CHECK(activate(*m_viewer));
    QCOMPARE(memo->toPlainText(), QStringLiteral("jetzt passt es"));
}

VOLMAR_TEST_MAIN(TestDocViewer)

#include "test_doc_viewer.moc"
