// The tree window over the read-ahead on FUSE drives: on a slow one that
// renumbers its directories, the cancel question answered "Nein" (by the
// button or Esc) while the read-ahead waits lets the scan read on to its
// end, and one window process opens the drive again and again, whole each
// time; on one whose listing never answers, a confirmed cancel and the
// window's closing end the scan without waiting for the worker the kernel
// holds.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "listing/read_ahead/read_ahead_lister.h"
#include "modal_answer.h"
#include "tests/fuse_mount.h"
#include "tests/open_windows.h"
#include "tests/test_main.h"
#include "tests/tree_window_test_support.h"
#include "tree/scanner.h"
#include "views/tree/progress_dialog.h"
#include "views/tree/tree_window.h"

using namespace volmar;
using namespace volmar::testing;

namespace {

// A drive that answers every request after 5 ms and shows a directory with
// a new inode number at every look: 3 levels, 6 directories in each above
// the last, 10 files in every one.
constexpr int Directories = 6 + 36;
constexpr int Files = 10 * (1 + Directories);

}  // namespace

class TestReadAheadWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void noResumesTheScan_data();
    void noResumesTheScan();
    void everyOpeningIsWhole();
    void hungDriveHoldsNoWait_data();
    void hungDriveHoldsNoWait();

private:
    void OpenAndAnswer(int askAfter, int answerAfter, bool escape);

    std::unique_ptr<FuseFixture> m_fixture;
    TForm2* m_form2 = nullptr;
    TForm3* m_form3 = nullptr;
};

void TestReadAheadWindow::initTestCase()
{
    VOLMAR_CHECK(KeepMountsPrivate());
    m_fixture = std::make_unique<FuseFixture>(QStringList{"renumber", "5000", "6", "3", "10"});
    m_form2 = new TForm2;
    m_form3 = new TForm3;
    m_form2->SetProgressDialog(m_form3);
}

void TestReadAheadWindow::cleanupTestCase()
{
    if (m_form2->isVisible())
        m_form2->close();
    delete m_form2;
    delete m_form3;
    m_fixture.reset();
}

// Opens the window on the drive; `askAfter` ms into the scan the cancel
// button is pressed (Esc where `escape`), and the question is answered
// "Nein" `answerAfter` ms later. Negative `askAfter`: nothing is asked.
void TestReadAheadWindow::OpenAndAnswer(int askAfter, int answerAfter, bool escape)
{
    SelectDrive(m_fixture->Path());
    bool asked = false;
    bool answered = false;
    if (askAfter >= 0) {
        QTimer::singleShot(askAfter, m_form3, [&] {
            QTimer::singleShot(answerAfter, m_form3, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box)
                    return;
                answered = box->text() == QStringLiteral("Einlesevorgang abbrechen?");
                if (escape)
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    box->button(QMessageBox::No)->click();
            });
            asked = true;
            if (escape)
                QTest::keyClick(m_form3, Qt::Key_Escape);
            else
                Child<QPushButton>(m_form3, "BitBtn1")->click();
        });
    }
    VOLMAR_CHECK(OpenTreeWindow(m_form2));
    if (askAfter >= 0) {
        QVERIFY(asked);
        QVERIFY(answered);
    }
    QVERIFY(!ScanAborted());
}

void TestReadAheadWindow::noResumesTheScan_data()
{
    QTest::addColumn<int>("askAfter");
    QTest::addColumn<int>("answerAfter");
    QTest::addColumn<bool>("escape");
    QTest::newRow("Nein at once") << 50 << 0 << false;
    QTest::newRow("Nein after a while") << 100 << 600 << false;
    QTest::newRow("Esc after a while") << 100 << 600 << true;
}

void TestReadAheadWindow::noResumesTheScan()
{
    VOLMAR_NEED(*m_fixture);
    QFETCH(int, askAfter);
    QFETCH(int, answerAfter);
    QFETCH(bool, escape);
    VOLMAR_CHECK(OpenAndAnswer(askAfter, answerAfter, escape));
    QCOMPARE(m_form2->Figures().FilesGes, Files);
    QCOMPARE(m_form2->Figures().AnhAeste, Directories);
    m_form2->close();
}

void TestReadAheadWindow::everyOpeningIsWhole()
{
    VOLMAR_NEED(*m_fixture);
    for (int opening = 0; opening < 5; ++opening) {
        // Plain openings between ones asked and answered "Nein" at once, later,
        // by the button and by Esc.
        VOLMAR_CHECK(OpenAndAnswer(opening % 2 ? 40 * opening : -1, 200 * opening, opening == 3));
        QCOMPARE(m_form2->Figures().FilesGes, Files);
        QCOMPARE(m_form2->Figures().AnhAeste, Directories);
        m_form2->close();
    }
}

void TestReadAheadWindow::hungDriveHoldsNoWait_data()
{
    QTest::addColumn<bool>("closing");
    QTest::newRow("cancel confirmed") << false;
    QTest::newRow("window closed") << true;
}

void TestReadAheadWindow::hungDriveHoldsNoWait()
{
    QFETCH(bool, closing);
    auto hung = std::make_unique<FuseFixture>(QStringList{"hang"});
    VOLMAR_NEED(*hung);
    SelectDrive(hung->Path());
    // Once a worker hangs in the kernel on the listing the scan waits for,
    // the user confirms the cancel question, or closes the window.
    QTimer watch;
    bool acted = false;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, m_form3, [&] {
        if (acted || !hung->SaidStuck())
            return;
        acted = true;
        if (closing) {
            m_form2->close();
            return;
        }
        QTimer::singleShot(0, m_form3, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Yes)->click();
        });
        Child<QPushButton>(m_form3, "BitBtn1")->click();
    });
    watch.start();
    ShowSideWindow(m_form2);
    QVERIFY(acted);
    // The scan is over while the worker still hangs: the stop of the
    // workers left it behind and waited for none in a system call.
    QVERIFY(!m_form3->isVisible());
    const WorkerStopRecord stop = LastWorkerStopForTesting();
    QVERIFY(stop.LeftBehind >= 1);
    QVERIFY(LiveReadAheadWorkers() >= stop.LeftBehind);
    if (closing)
        QTRY_VERIFY(!m_form2->isVisible());
    else
        m_form2->close();
    hung.reset(); // the server goes: the worker it held ends
    QTRY_COMPARE_WITH_TIMEOUT(LiveReadAheadWorkers(), 0, 60000);
}

VOLMAR_TEST_MAIN(TestReadAheadWindow)
#include "test_read_ahead_window.moc"
