// Message boxes, the error box for errors that escape a handler, showing side
// windows and the activation rule, on real widgets.
#include <QApplicationStateChangeEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTest>
#include <QWidget>

#include <stdexcept>

#include "platform/application.h"
#include "platform/message_boxes.h"
#include "platform/windows.h"
#include "platform/yield.h"
#include "tests/modal_answer.h"
#include "tests/test_main.h"

using volmar::testing::AnswerNextBox;

class TestPlatformWindows : public QObject {
    Q_OBJECT
private slots:
    void boxKinds_data();
    void boxKinds();
    void confirmationAnswers();
    void errorEscapingHandlerShowsErrorBoxAndProgramGoesOn();
    void showSideWindowBringsToFront();
    void activationRunsOnShowAndOnReturnFromOwnWindow();
    void activationIgnoresReturnFromOtherApplication();
    void activationIgnoresReturnFromModalBox();
    void activationAfterShowWithoutActivationStillCounts();
};

void TestPlatformWindows::boxKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::newRow("information") << 0 << "Information" << int(QMessageBox::Information);
    QTest::newRow("warning") << 1 << QString() << int(QMessageBox::Warning);
    QTest::newRow("plain") << 2 << "VOLMAR" << int(QMessageBox::NoIcon);
    QTest::newRow("error") << 3 << "VOLMAR" << int(QMessageBox::Critical);
}

void TestPlatformWindows::boxKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(int, icon);
    auto seen = AnswerNextBox(QMessageBox::Ok);
    const QString text = QStringLiteral("erste Zeile\n\rzweite Zeile");
    switch (kind) {
    case 0: volmar::ShowInformation(text); break;
    case 1: volmar::ShowWarning(text); break;
    case 2: volmar::ShowPlainMessage(text); break;
    default: volmar::ShowErrorBox(text); break;
    }
    QVERIFY(seen->seen);
    if (!title.isEmpty())
        QCOMPARE(seen->title, title);
    QCOMPARE(int(seen->icon), icon);
    QCOMPARE(seen->text, QStringLiteral("erste Zeile\nzweite Zeile"));
    QCOMPARE(seen->buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
}

void TestPlatformWindows::confirmationAnswers()
{
    auto yes = AnswerNextBox(QMessageBox::Yes);
    QVERIFY(volmar::AskConfirmation(QStringLiteral("Weiter?")));
    QCOMPARE(int(yes->icon), int(QMessageBox::Question));
    QCOMPARE(yes->buttons.size(), 2);
    auto no = AnswerNextBox(QMessageBox::No);
    QVERIFY(!volmar::AskConfirmation(QStringLiteral("Weiter?")));
    QVERIFY(no->seen);
}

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
    QTRY_VERIFY(seen->seen);
    QCOMPARE(seen->title, QStringLiteral("VOLMAR"));
    QCOMPARE(int(seen->icon), int(QMessageBox::Critical));
    QCOMPARE(seen->text, QStringLiteral("Drucker nicht bereit"));
    QVERIFY(!restOfHandlerRan);
    // The program goes on: the next click is handled again.
    auto again = AnswerNextBox(QMessageBox::Ok);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(again->seen);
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
    side.close();
    QVERIFY(!side.isVisible());
    volmar::ShowSideWindow(&side);
    QVERIFY(QTest::qWaitForWindowActive(&side));
}

namespace {
struct WatchedPair {
    QWidget main;
    QWidget side;
    int activations = 0;
    WatchedPair()
    {
        new volmar::ActivationWatcher(&side, [this] { ++activations; });
    }
};
}  // namespace

void TestPlatformWindows::activationRunsOnShowAndOnReturnFromOwnWindow()
{
    WatchedPair w;
    w.main.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.main));
    volmar::ShowSideWindow(&w.side);
    QVERIFY(QTest::qWaitForWindowActive(&w.side));
    QCOMPARE(w.activations, 1);

    w.main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.main));
    QCOMPARE(w.activations, 1);
    w.side.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.side));
    QCOMPARE(w.activations, 2);

    // Showing an already visible window again only brings it to the front.
    w.main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.main));
    volmar::ShowSideWindow(&w.side);
    QVERIFY(QTest::qWaitForWindowActive(&w.side));
    QCOMPARE(w.activations, 3);

    // Hidden and shown anew: one activation.
    w.side.hide();
    volmar::ShowSideWindow(&w.side);
    QVERIFY(QTest::qWaitForWindowActive(&w.side));
    QCOMPARE(w.activations, 4);
}

void TestPlatformWindows::activationIgnoresReturnFromOtherApplication()
{
    WatchedPair w;
    volmar::ShowSideWindow(&w.side);
    QVERIFY(QTest::qWaitForWindowActive(&w.side));
    QCOMPARE(w.activations, 1);
    // The user leaves for another application and comes back.
    w.main.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.main));
    QApplicationStateChangeEvent leave(Qt::ApplicationInactive);
    QCoreApplication::sendEvent(qApp, &leave);
    w.side.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.side));
    QCOMPARE(w.activations, 1);
}

void TestPlatformWindows::activationIgnoresReturnFromModalBox()
{
    WatchedPair w;
    volmar::ShowSideWindow(&w.side);
    QVERIFY(QTest::qWaitForWindowActive(&w.side));
    QCOMPARE(w.activations, 1);
    auto seen = AnswerNextBox(QMessageBox::Ok);
    volmar::ShowErrorBox(QStringLiteral("Fehler"), &w.side);
    QVERIFY(seen->seen);
    // The window system hands the focus back to the window under the box.
    w.side.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.side));
    QCOMPARE(w.activations, 1);
}

void TestPlatformWindows::activationAfterShowWithoutActivationStillCounts()
{
    // A window shown without being activated (the window system kept the
    // focus elsewhere): a later return from another VOLMAR window still runs
    // the handler.
    WatchedPair w;
    volmar::ShowSideWindow(&w.side);
    QVERIFY(QTest::qWaitForWindowActive(&w.side));
    w.main.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.main));
    QCOMPARE(w.activations, 1);
    QShowEvent shownInBackground;
    QCoreApplication::sendEvent(&w.side, &shownInBackground);
    QCOMPARE(w.activations, 2);
    QTest::qWait(700);
    w.side.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.side));
    QCOMPARE(w.activations, 3);
}

VOLMAR_TEST_MAIN(TestPlatformWindows)

#include "test_platform_windows.moc"
