// The tree window on a drive it cannot read whole: a FUSE drive whose
// listing of /broken fails with an I/O error halfway. The window counts what
// it read and says beside the back button which directories are missing
// entries, as the report names them; the note goes with the closing.
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "drives/drive_tables.h"
#include "listing/lister_factory.h"
#include "tests/fuse_mount.h"
#include "tests/open_windows.h"
#include "tests/test_main.h"
#include "tests/test_support.h"
#include "tests/tree_test_support.h"
#include "tests/tree_window_test_support.h"
#include "tree/scanner.h"
#include "views/tree/progress_dialog.h"
#include "views/tree/tree_window.h"
#include "views/treemap/treemap_window.h"

using namespace volmar;
using namespace volmar::testing;

class TestTreeUnread : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void failingListingIsNoted_data();
    void failingListingIsNoted();

private:
    QLabel* Note() { return Child<QLabel>(m_form2, "HinweisUnvollstaendig"); }
    QString Text(const char* name) { return Child<QLabel>(m_form2, name)->text(); }

    TForm2* m_form2 = nullptr;
    TForm3* m_form3 = nullptr;
};

void TestTreeUnread::initTestCase()
{
    KeepMountsPrivate();
    m_form2 = new TForm2;
    m_form3 = new TForm3;
    m_form2->SetProgressDialog(m_form3);
}

void TestTreeUnread::cleanupTestCase()
{
    delete m_form2;
    delete m_form3;
}

void TestTreeUnread::cleanup()
{
    if (m_form2->TreemapWindow())
        m_form2->TreemapWindow()->close();
    if (m_form2->isVisible())
        m_form2->close();
    VOLMAR_VERIFY_NO_WINDOW_LEFT(m_form2, m_form3, m_form2->TreemapWindow());
}

void TestTreeUnread::failingListingIsNoted_data()
{
    QTest::addColumn<unsigned>("workers");
    QTest::newRow("scanner's thread") << 1u;
    QTest::newRow("read-ahead") << 4u;
}

void TestTreeUnread::failingListingIsNoted()
{
    QFETCH(unsigned, workers);
    FuseFixture fixture({"failing"});
    VOLMAR_NEED(fixture);
    ListerOptions options;
    options.Workers = workers;
    m_form2->SetLister(MakeSystemLister(options));
    SelectDrive(fixture.Path());
    VOLMAR_CHECK(OpenTreeWindow(m_form2));

    // The figures are those of what was read: 500 of /broken, 3 of /fine.
    QCOMPARE(m_form2->Figures().FilesGes, 503);
    QCOMPARE(Text("Ausgabe_Filesges"), QStringLiteral("503"));
    QCOMPARE(Text("Ausgabe_aktVZ"), QStringLiteral("C:"));
    QVERIFY(Note()->isVisible());
    QVERIFY(Note()->text().contains(QStringLiteral("1 Verzeichnis nicht vollständig lesbar")));
    const QString named = "\"" + fixture.Path() + "/broken\" ist nicht vollständig lesbar: Eingabe-/Ausgabefehler";
    QVERIFY2(Note()->toolTip().contains(named.toHtmlEscaped()), qPrintable(Note()->toolTip()));

    // The picture says the same, in the singular.
    m_form2->ShowTreemap(-1);
    QVERIFY(m_form2->TreemapWindow());
    const QString sums = Child<QLabel>(m_form2->TreemapWindow(), "Ausgabe_Summen")->text();
    QVERIFY2(sums.contains(QStringLiteral("1 Verzeichnis war nicht ganz lesbar; was in ihm nicht gelesen wurde")),
             qPrintable(sums));
    m_form2->TreemapWindow()->close();

    // Tab reaches the note after the back button.
    Child<QPushButton>(m_form2, "ZurueckButton")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Note()));
    QVERIFY(Note()->frameWidth() > 0); // the focus shows as a frame round it

    // A selection pass through the broken directory meets the same failure:
    // it is named once.
    VOLMAR_CHECK(ClickTreeLine(m_form2, "broken"));
    QTRY_COMPARE(Text("Ausgabe_Filesges"), QStringLiteral("500"));
    QVERIFY(Note()->text().contains(QStringLiteral("1 Verzeichnis nicht")));
    QCOMPARE(Note()->toolTip().count(QStringLiteral("/broken")), 1);

    // Opened from the keyboard, the note shows its names without a box.
    Note()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Note(), Qt::Key_Return);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().contains(named.toHtmlEscaped()));
    QToolTip::hideText();

    // The next opening on a drive read whole shows no note.
    m_form2->close();
    QTemporaryDir whole;
    QVERIFY(whole.isValid());
    VOLMAR_CHECK(MakeFile(whole.path() + "/f", 10));
    SelectDrive(whole.path());
    VOLMAR_CHECK(OpenTreeWindow(m_form2));
    QCOMPARE(Text("Ausgabe_Filesges"), QStringLiteral("1"));
    QVERIFY(!Note()->isVisible());
    QVERIFY(Note()->toolTip().isEmpty());
}

VOLMAR_TEST_MAIN(TestTreeUnread)
#include "test_tree_unread.moc"
