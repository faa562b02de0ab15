// How the tree window and the progress dialog draw what does not fit: a
// path longer than its panel is shortened in the middle with "…" (whole
// characters, the full path in the tooltip), and the depth scroll bar's
// handle stands out from its groove.
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

#include "platform/windows.h"
#include "tests/open_windows.h"
#include "tests/test_main.h"
#include "tests/test_support.h"
#include "tests/tree_test_support.h"
#include "tests/tree_window_test_support.h"
#include "views/tree/elided_label.h"
#include "views/tree/progress_dialog.h"
#include "views/tree/tree_window.h"

using namespace volmar;
using namespace volmar::testing;

class TestTreeLooks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void longPathsAreShortenedVisibly_data();
    void longPathsAreShortenedVisibly();
    void scrollBarHandleStandsOut();

private:
    TForm2* m_form2 = nullptr;
    TForm3* m_form3 = nullptr;
    QTemporaryDir m_dir;
    QString m_deep; // the relative path of the deepest directory
};

void TestTreeLooks::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char* part : {"Verzeichnis_mit_einem_sehr_langen_Namen", "Unterverzeichnis_äöü_noch_länger_als_das",
                             "dritte_Ebene_mit_Umlauten_ÄÖÜß", "vierte"})
        m_deep += (m_deep.isEmpty() ? "" : "/") + QString::fromUtf8(part);
    VOLMAR_CHECK(MakeDir(m_dir.path() + "/" + m_deep));
    m_form2 = new TForm2;
    m_form3 = new TForm3;
    m_form2->SetProgressDialog(m_form3);
}

void TestTreeLooks::cleanupTestCase()
{
    delete m_form2;
    delete m_form3;
}

void TestTreeLooks::cleanup()
{
    if (m_form2->isVisible())
        m_form2->close();
    VOLMAR_VERIFY_NO_WINDOW_LEFT(m_form2, m_form3);
}

void TestTreeLooks::longPathsAreShortenedVisibly_data()
{
    QTest::addColumn<bool>("progress"); // the dialog's "Aktuell", else the path panel
    QTest::newRow("path panel") << false;
    QTest::newRow("Aktuell") << true;
}

void TestTreeLooks::longPathsAreShortenedVisibly()
{
    QFETCH(bool, progress);
    SelectDrive(m_dir.path());
    VOLMAR_CHECK(OpenTreeWindow(m_form2));
    VOLMAR_CHECK(ClickTreeLine(m_form2, m_deep.toUtf8().constData()));
    const QString full = "C:\\" + QString(m_deep).replace('/', '\\');
    auto* panel = progress ? Child<ElidedLabel>(m_form3, "Panel2") : Child<ElidedLabel>(m_form2, "Ausgabe_aktVZ");
    if (progress) {
        m_form3->ShowProgress();
        m_form3->ShowCurrentPath(ToUtf8(full));
        m_form3->PaintBeforeReading(true);
    }
    // The panel holds the whole path and paints its start and its end with
    // "…" between them, in whole characters, inside the panel.
    QCOMPARE(panel->text(), full);
    const QString shown = panel->ShownText();
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    const QStringList ends = shown.split(QChar(0x2026));
    QCOMPARE(ends.size(), 2);
    QVERIFY(full.startsWith(ends.front()) && full.endsWith(ends.back()));
    QVERIFY(ends.back().endsWith(QLatin1String("\\vierte")));
    QVERIFY(panel->fontMetrics().horizontalAdvance(shown) <= panel->contentsRect().width());
    // A short path is painted as it is.
    panel->setText(QStringLiteral("C:\\kurz"));
    QCOMPARE(panel->ShownText(), QStringLiteral("C:\\kurz"));
    if (progress)
        m_form3->CloseProgress();
}

void TestTreeLooks::scrollBarHandleStandsOut()
{
    SelectDrive(m_dir.path());
    VOLMAR_CHECK(OpenTreeWindow(m_form2));
    auto* bar = Child<QScrollBar>(m_form2, "BaumtiefeScrollBar1");
    bar->setValue(50);
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
    QVERIFY(handle.isValid() && groove.isValid());
    const QImage image = bar->grab().toImage();
    const int y = bar->height() / 2;
    const int onHandle = qGray(image.pixel(handle.center().x(), y));
    const int onGroove = qGray(image.pixel(groove.left() + 3, y));
    // Well apart: a quarter of the grey scale at least.
    QVERIFY2(onGroove - onHandle >= 64, qPrintable(QStringLiteral("groove %1, handle %2").arg(onGroove).arg(onHandle)));
}

VOLMAR_TEST_MAIN(TestTreeLooks)
#include "test_tree_looks.moc"
