// Message boxes, the error box for errors that escape a handler, showing side
// windows and the activation rule, on real widgets; the yield's watch of the
// event loop.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <QAbstractEventDispatcher>
#include <QApplicationStateChangeEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/application.h"
#include "platform/displayed_lines.h"
#include "platform/message_boxes.h"
#include "platform/windows.h"
#include "platform/yield.h"
#include "tests/modal_answer.h"
#include "tests/open_windows.h"
#include "tests/test_main.h"

using volmar::testing::AnswerNextBox;

class TestPlatformWindows : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void boxKinds_data();
    void boxKinds();
    void confirmationAnswers();
    void boxesSpeakGerman_data();
    void boxesSpeakGerman();
    void windowTitleIsExactlyTheCaption();
    void displayedLines_data();
    void displayedLines();
    void displayedLinesFollowTheWrap();
    void errorEscapingHandlerShowsErrorBoxAndProgramGoesOn();
    void showSideWindowBringsToFront();
    void activationRunsOnShowAndOnReturnFromOwnWindow();
    void activationIgnoresReturnFromOtherApplication();
    void activationIgnoresReturnFromModalBox();
    void activationAfterShowWithoutActivationStillCounts();
    void yieldDeliversWhatAnotherThreadPosts_data();
    void yieldDeliversWhatAnotherThreadPosts();
};

// Qt Test calls this after each test function and after each data row, so a window left open is
// reported against the row that left it and cannot disturb the next one.
void TestPlatformWindows::cleanup()
{
    VOLMAR_VERIFY_NO_WINDOW_LEFT();
}

void TestPlatformWindows::boxKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::newRow("information") << 0 << "Information" << int(QMessageBox::Information);
    // The null title makes boxKinds skip its title check for this row; the warning's title,
    // "Warnung", is checked in boxesSpeakGerman.
    QTest::newRow("warning") << 1 << QString() << int(QMessageBox::Warning);
    QTest::newRow("plain") << 2 << "VOLMAR" << int(QMessageBox::NoIcon);
    QTest::newRow("error") << 3 << "VOLMAR" << int(QMessageBox::Critical);
}

void TestPlatformWindows::boxKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(int, icon);
    // Has to come before the switch: the box call returns only after the box is answered, so
    // nothing after it could still press the button. For the same reason Seen can be tested
    // directly afterwards, without polling.
    auto seen = AnswerNextBox(QMessageBox::Ok);
    // The text carries the line end "\n\r", and the box must show it as a single "\n": the "\r"
    // has to be gone, with no extra empty line in its place.
    const QString text = QStringLiteral("erste Zeile\n\rzweite Zeile");
    switch (kind) {
    case 0: volmar::ShowInformation(text); break;
    case 1: volmar::ShowWarning(text); break;
    case 2: volmar::ShowPlainMessage(text); break;
    default: volmar::ShowErrorBox(text); break;
    }
    QVERIFY(seen->Seen);
    if (!title.isEmpty())
        QCOMPARE(seen->Title, title);
    QCOMPARE(int(seen->Icon), icon);
    QCOMPARE(seen->Text, QStringLiteral("erste Zeile\nzweite Zeile"));
    QCOMPARE(seen->Buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
}

// Checks both answers, because a function that ignored the button and returned a constant would
// pass with one alone. Each question gets its own armed answer: Yes must give true, No must give
// false.
void TestPlatformWindows::confirmationAnswers()
{
    auto yes = AnswerNextBox(QMessageBox::Yes);
    QVERIFY(volmar::AskConfirmation(QStringLiteral("Weiter?")));
    QCOMPARE(int(yes->Icon), int(QMessageBox::Question));
    QCOMPARE(yes->Buttons.size(), 2);
    auto no = AnswerNextBox(QMessageBox::No);
    QVERIFY(!volmar::AskConfirmation(QStringLiteral("Weiter?")));
    QVERIFY(no->Seen);
}

void TestPlatformWindows::boxesSpeakGerman_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("warning") << 1 << "Warnung" << QStringList{QStringLiteral("OK")};
    // Kind 4 has no case of its own in boxesSpeakGerman and reaches AskConfirmation through the
    // default branch. The "&" belongs to the caption: it marks the shortcut letter and is part of
    // what text() returns.
    QTest::newRow("confirmation") << 4 << QStringLiteral("Best\u00E4tigen")
                                  << QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")};
    QTest::newRow("error") << 3 << "VOLMAR" << QStringList{QStringLiteral("OK")};
}

void TestPlatformWindows::boxesSpeakGerman()
{
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QStringList, buttons);
    // The captions of the buttons as the box shows them, in the box's order.
    QString seenTitle;
    QStringList seenButtons;
    QTimer timer;
    timer.setInterval(10);
    // Runs inside the box's own event loop while the call in the switch below is blocked, which is
    // why it may write to the locals captured by reference. It looks for an active modal box every
    // 10 ms and does nothing until there is one. The timer is stopped before the click so that the
    // box is read and answered only once.
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer.stop();
        seenTitle = box->windowTitle();
        // button() returns null for a button the box does not have, so only existing ones add a
        // caption. The fixed sequence Yes, No, Ok makes the result independent of the button
        // layout of the platform style: a confirmation gives "&Ja", "&Nein".
        for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok})
            if (QAbstractButton* button = box->button(b))
                seenButtons << button->text();
        // A confirmation is answered with No; the warning and the error box have no such button
        // and get OK. Without this click the call under test would never return.
        QAbstractButton* answer = box->button(QMessageBox::No);
        (answer ? answer : box->button(QMessageBox::Ok))->click();
    });
    timer.start();
    const QString text = QStringLiteral("Weiter?");
    switch (kind) {
    case 1: volmar::ShowWarning(text); break;
    case 3: volmar::ShowErrorBox(text); break;
    // The answer is discarded on purpose, since only the captions matter here; confirmationAnswers
    // checks the returned value.
    default: (void)volmar::AskConfirmation(text); break;
    }
    QCOMPARE(seenTitle, title);
    QCOMPARE(seenButtons, buttons);
}

void TestPlatformWindows::windowTitleIsExactlyTheCaption()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Baumdarstellung"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // This is the title handed to the QWindow. Qt may still append the application's display name
    // when it passes the title on to the window system, so this check alone does not prove the
    // caption is exact; the xprop part below does.
    QCOMPARE(window.windowHandle()->title(), QStringLiteral("Baumdarstellung"));
    // What a window manager shows is the X property the toolkit writes; only
    // a real X server has it.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("the window manager's title needs a real X server (run under Xvfb)");
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        QSKIP("xprop (x11-utils) is not installed");
    QString shown;
    // The property reaches the X server asynchronously, so xprop is started afresh until its
    // output holds a quoted value, at most 50 times with 20 ms of event processing in between. If
    // the value never appears, the last output stays in shown and is printed by the failing
    // comparison.
    for (int attempt = 0; attempt < 50 && !shown.contains(QLatin1Char('"')); ++attempt) {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                              QStringLiteral("_NET_WM_NAME")});
        QVERIFY(xprop.waitForFinished(10000));
        shown = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
        if (!shown.contains(QLatin1Char('"')))
            QTest::qWait(20);
    }
    QCOMPARE(shown, QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"Baumdarstellung\""));
}

void TestPlatformWindows::displayedLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // A QPlainTextEdit without text still lays out one empty line, yet the expected list has no
    // entry at all.
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one line") << "eins" << QStringList{"eins"};
    QTest::newRow("final line end adds no line") << "eins\nzwei\n" << QStringList{"eins", "zwei"};
    QTest::newRow("empty lines inside stay") << "eins\n\n\nvier" << QStringList{"eins", "", "", "vier"};
    QTest::newRow("only a line end") << "\n" << QStringList{""};
    // The widget breaks the line at a line separator; the separator itself
    // shows nothing and so is no part of either line.
    QTest::newRow("line separator breaks the line")
        << QStringLiteral("Musterweg 12\u2028D-99999 Musterstadt") << QStringList{"Musterweg 12", "D-99999 Musterstadt"};
    // The separator splits the first block into "eins" and an empty line, and "\n" then starts the
    // block "zwei". The empty line in the middle is kept, because only an empty line at the very
    // end is dropped.
    QTest::newRow("line separator at the end")
        << QStringLiteral("eins\u2028\nzwei") << QStringList{"eins", "", "zwei"};
}

void TestPlatformWindows::displayedLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QPlainTextEdit memo;
    // The expected lists contain only the breaks written in the text, so the widget must be wide
    // enough that no row wraps by itself.
    memo.resize(600, 200);
    memo.setPlainText(text);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    QCOMPARE(volmar::DisplayedLines(memo), lines);
    // What the widget shows: as many lines as its layout holds.
    int shown = 0;
    // One block can hold several displayed lines, so the line counts of the layouts are added up
    // instead of counting blocks.
    for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next())
        shown += block.layout()->lineCount();
    // An empty last line (an empty text, a final line end) is not counted.
    QCOMPARE(lines.size(), text.isEmpty() || text.endsWith(QLatin1Char('\n')) ? shown - 1 : shown);
}

void TestPlatformWindows::displayedLinesFollowTheWrap()
{
    const QString paragraph = QStringLiteral(
        "Die Belegung der Laufwerke ist auf einen Blick zu sehen, und der Baum der Verzeichnisse "
        "zeigt sofort, wo der Platz geblieben ist.");
    QPlainTextEdit memo;
    memo.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo.resize(180, 300);
    memo.setPlainText(paragraph + QStringLiteral("\nEnde"));
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    const QStringList lines = volmar::DisplayedLines(memo);
    // At least three wrapped pieces of the paragraph plus "Ende", which proves that wrapping took
    // place.
    QVERIFY(lines.size() >= 4);
    QCOMPARE(lines.last(), QStringLiteral("Ende"));
    // The wrapped lines together are the paragraph, and each fits the area.
    QCOMPARE(lines.mid(0, lines.size() - 1).join(QString()), paragraph);
    const QFontMetrics metrics(memo.font());
    for (const QString& line : lines)
        QVERIFY(metrics.horizontalAdvance(line.trimmed()) <= memo.viewport()->width());
    // Narrower, the same text shows more lines.
    memo.resize(120, 300);
    // The new layout may arrive only with later events after the resize, hence the polling. "Ende"
    // is in both lists, so the comparison is between the wrapped pieces.
    QTRY_VERIFY(volmar::DisplayedLines(memo).size() > lines.size());
}

// The click is delivered to the button synchronously, so the exception must be caught somewhere
// between the handler and mouseClick; otherwise it would leave this test function. The text of
// what() must then appear unchanged in an error box.
void TestPlatformWindows::errorEscapingHandlerShowsErrorBoxAndProgramGoesOn()
{
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Los"), &window);
    bool restOfHandlerRan = false;
    QObject::connect(button, &QPushButton::clicked, &window, [&] {
        throw std::runtime_error("Drucker nicht bereit");
        restOfHandlerRan = true; // never reached: the rest of the handler is not done
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto seen = AnswerNextBox(QMessageBox::Ok);
    QTest::mouseClick(button, Qt::LeftButton);
    // Polls, so the test holds whether the box is shown during the click or only once the event
    // loop runs again.
    QTRY_VERIFY(seen->Seen);
    QCOMPARE(seen->Title, QStringLiteral("VOLMAR"));
    QCOMPARE(int(seen->Icon), int(QMessageBox::Critical));
    QCOMPARE(seen->Text, QStringLiteral("Drucker nicht bereit"));
    QVERIFY(!restOfHandlerRan);
    // The program goes on: the next click is handled again.
    auto again = AnswerNextBox(QMessageBox::Ok);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(again->Seen);
}

void TestPlatformWindows::showSideWindowBringsToFront()
{
    QWidget main;
    QWidget side;
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    volmar::ShowSideWindow(&side);
    QVERIFY(QTest::qWaitForWindowActive(&side));
    QVERIFY(side.isVisible());
    QVERIFY(!side.isModal());
    // A widget without Qt::WA_DeleteOnClose is only hidden by close(), so the same object can be
    // shown a second time below.
    side.close();
    QVERIFY(!side.isVisible());
    volmar::ShowSideWindow(&side);
    QVERIFY(QTest::qWaitForWindowActive(&side));
}

namespace {
// Two windows of the program, of which only Side is watched; Main serves as the other own window
// that takes the focus away. The handler captures this, so the object must stay where it was
// built; its QWidget members already rule out copying.
struct WatchedPair {
    QWidget Main;
    QWidget Side;
    int Activations = 0;
    WatchedPair()
    {
        new volmar::ActivationWatcher(&Side, [this] { ++Activations; });
    }
};
}  // namespace

void TestPlatformWindows::activationRunsOnShowAndOnReturnFromOwnWindow()
{
    WatchedPair w;
    w.Main.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.Main));
    volmar::ShowSideWindow(&w.Side);
    QVERIFY(QTest::qWaitForWindowActive(&w.Side));
    // Being shown and becoming active happen together here but must count as one run, not two.
    QCOMPARE(w.Activations, 1);

    w.Main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.Main));
    // Leaving Side does not count; only the return to it does, which raises the count to 2 below.
    QCOMPARE(w.Activations, 1);
    w.Side.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.Side));
    QCOMPARE(w.Activations, 2);

    // Showing an already visible window again only brings it to the front.
    w.Main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.Main));
    volmar::ShowSideWindow(&w.Side);
    QVERIFY(QTest::qWaitForWindowActive(&w.Side));
    QCOMPARE(w.Activations, 3);

    // Hidden and shown anew: one activation.
    w.Side.hide();
    volmar::ShowSideWindow(&w.Side);
    QVERIFY(QTest::qWaitForWindowActive(&w.Side));
    QCOMPARE(w.Activations, 4);
}

void TestPlatformWindows::activationIgnoresReturnFromOtherApplication()
{
    WatchedPair w;
    volmar::ShowSideWindow(&w.Side);
    QVERIFY(QTest::qWaitForWindowActive(&w.Side));
    QCOMPARE(w.Activations, 1);
    // The user leaves for another application and comes back.
    w.Main.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.Main));
    // Stands in for a real switch to another program by sending the application the event
    // directly. Without it, the step from Main to Side would be a return from an own window and
    // would raise the count to 2, as in activationRunsOnShowAndOnReturnFromOwnWindow.
    QApplicationStateChangeEvent leave(Qt::ApplicationInactive);
    QCoreApplication::sendEvent(qApp, &leave);
    w.Side.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.Side));
    QCOMPARE(w.Activations, 1);
}

void TestPlatformWindows::activationIgnoresReturnFromModalBox()
{
    WatchedPair w;
    volmar::ShowSideWindow(&w.Side);
    QVERIFY(QTest::qWaitForWindowActive(&w.Side));
    QCOMPARE(w.Activations, 1);
    auto seen = AnswerNextBox(QMessageBox::Ok);
    // Returns only after the box is closed, so the activation below is a return from the box. The
    // count has to stay at 1, although the box belongs to the same program.
    volmar::ShowErrorBox(QStringLiteral("Fehler"), &w.Side);
    QVERIFY(seen->Seen);
    // The window system hands the focus back to the window under the box.
    w.Side.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.Side));
    QCOMPARE(w.Activations, 1);
}

void TestPlatformWindows::activationAfterShowWithoutActivationStillCounts()
{
    // A window shown without being activated (the window system kept the
    // focus elsewhere): a later return from another VOLMAR window still runs
    // the handler.
    WatchedPair w;
    volmar::ShowSideWindow(&w.Side);
    QVERIFY(QTest::qWaitForWindowActive(&w.Side));
    w.Main.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.Main));
    QCOMPARE(w.Activations, 1);
    // The event is sent by hand while Main keeps the focus, so Side gets the notice of being shown
    // without an activation. The handler must already have run when sendEvent returns: the count
    // goes from 1 to 2 at once.
    QShowEvent shownInBackground;
    QCoreApplication::sendEvent(&w.Side, &shownInBackground);
    QCOMPARE(w.Activations, 2);
    // The watcher takes the activation right after a show as part of the
    // show for ShowActivationWindowMs (500 ms); only later does it count one
    // as a return. Nothing outside the watcher tells when that moment has
    // passed, so the test waits it out, with a margin.
    QTest::qWait(700);
    w.Side.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.Side));
    QCOMPARE(w.Activations, 3);
}

namespace {

// Whether thread `tid` of this process sleeps (in the kernel, waiting).
bool Sleeps(long tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}

}  // namespace

void TestPlatformWindows::yieldDeliversWhatAnotherThreadPosts_data()
{
    // Whether the interposed wake-up finds glib's own function; the watch the
    // yield then uses on a dispatcher of glib (any other is run at every
    // yield: QT_NO_GLIB=1, test_platform_windows_noglib).
    QTest::addColumn<bool>("lost");
    QTest::addColumn<int>("watch");
    QTest::newRow("glib's wake-up found") << false << int(volmar::PendingTest::WakeWatch);
    QTest::newRow("glib's wake-up missing") << true << int(volmar::PendingTest::Prepare);
}

void TestPlatformWindows::yieldDeliversWhatAnotherThreadPosts()
{
    QFETCH(bool, lost);
    QFETCH(int, watch);
    volmar::LoseGlibWakeUpForTesting(lost);
    struct Restore {
        ~Restore() { volmar::LoseGlibWakeUpForTesting(false); }
    } restore;
    volmar::Yield();
    const bool glib = QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib");
    QCOMPARE(int(volmar::YieldPendingTest()), glib ? watch : int(volmar::PendingTest::None));

    // Nothing pending: the yields return at once where the loop can be asked.
    const volmar::YieldCounts before = volmar::YieldStatistics();
    for (int i = 0; i < 100; ++i)
        volmar::Yield();
    const volmar::YieldCounts idle = volmar::YieldStatistics();
    QCOMPARE(idle.Skipped > before.Skipped, glib);

    // What another thread posts is delivered by a yield soon after, though
    // no yield runs the loop before the post (the wake-up says so).
    std::atomic<bool> delivered{false};
    std::thread poster([&] {
        QMetaObject::invokeMethod(qApp, [&] { delivered = true; }, Qt::QueuedConnection);
    });
    poster.join();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!delivered && std::chrono::steady_clock::now() < until)
        volmar::Yield();
    QVERIFY(delivered);

    // The event loop asleep in its poll is woken for a post as well; the
    // timer ends a loop whose wake-up was lost.
    QEventLoop loop;
    bool woken = false;
    bool timedOut = false;
    QTimer::singleShot(5000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    const long windowThread = ::syscall(SYS_gettid);
    std::thread sleeper([&] {
        while (!Sleeps(windowThread) && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        QMetaObject::invokeMethod(&loop, [&] {
            woken = true;
            loop.quit();
        }, Qt::QueuedConnection);
    });
    loop.exec();
    sleeper.join();
    QVERIFY(woken);
    QVERIFY(!timedOut);
}

VOLMAR_TEST_MAIN(TestPlatformWindows)

#include "test_platform_windows.moc"
