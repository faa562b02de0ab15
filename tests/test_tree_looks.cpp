// How the tree window and the progress dialog draw what does not fit: a
// path longer than its panel is shortened in the middle with "…" (whole
// characters, the full path in the tooltip), the depth scroll bar's handle
// stands out from its groove, and the headers keep their face and stay
// clear of their edges.
#include <algorithm>

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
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
    void headersKeepTheirFace_data();
    void headersKeepTheirFace();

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

void TestTreeLooks::headersKeepTheirFace_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"InfotextPanel1", "InfoTextPanel2", "InfoTextPanel5", "InfotextPanel9"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestTreeLooks::headersKeepTheirFace()
{
    // The bold sans-serif face at 12 pixels, not the condensed one, and the
    // whole text inside the panel: its last pixel columns hold no text.
    QFETCH(QString, name);
    auto* header = m_form2->findChild<QLabel*>(name);
    QVERIFY(header);
    const QFont font = header->font();
    QVERIFY(font.bold());
    QCOMPARE(font.pixelSize(), 12);
    QVERIFY2(font.stretch() == QFont::AnyStretch || font.stretch() == QFont::Unstretched,
             qPrintable(QString::number(font.stretch())));
    QCOMPARE(QFontInfo(font).family(), QFontInfo(SansPixelFont(12)).family());
    const int inside = header->contentsRect().width();
    QVERIFY(QFontMetrics(font).horizontalAdvance(header->text()) <= inside);
    const QImage image = header->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = image.pixel(image.width() - 3, 1);
    for (int x = image.width() - 4; x < image.width() - header->frameWidth(); ++x)
        for (int y = header->frameWidth(); y < image.height() - header->frameWidth(); ++y)
            QVERIFY2(image.pixel(x, y) == background, qPrintable(QStringLiteral("text at %1,%2").arg(x).arg(y)));
    // The leading blank shows, and the text ends well inside: the yellow of
    // the letters lies at least 5 pixels from either edge.
    int first = image.width();
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor pixel(image.pixel(x, y));
            if (pixel.red() > 150 && pixel.green() > 150 && pixel.blue() < 100) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    QVERIFY2(first >= 5, qPrintable(QString::number(first)));
    QVERIFY2(last <= image.width() - 6, qPrintable(QStringLiteral("%1 of %2").arg(last).arg(image.width())));
}

VOLMAR_TEST_MAIN(TestTreeLooks)
#include "test_tree_looks.moc"
