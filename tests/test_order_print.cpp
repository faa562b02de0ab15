// Printing the order form's sheet: the memos' lines as displayed, which the
// sheet prints; a complete print into a PDF file read back with pdftotext; a
// print without printer; the printer set-up dialog; and a CUPS queue that
// refuses the job.
#include <algorithm>
#include <cmath>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDate>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "modal_answer.h"
#include "order/order_dialog.h"
#include "order/order_sheet.h"
#include "order/radio_group.h"
#include "platform/application.h"
#include "platform/printing.h"
#include "platform/qt_text.h"
#include "platform/windows.h"
#include "tests/cups_server.h"
#include "tests/pdf_text.h"
#include "tests/test_main.h"
#include "tests/test_order_dialog.h"
#include "tests/test_support.h"

using volmar::TBestellDialog;
using volmar::testing::AnswerNextBox;

using volmar::testing::PdfText;
using volmar::testing::PdfWords;

namespace {

// A printed line as it appears on paper: TABs expanded to the next multiple
// of eight columns and trailing blanks dropped.
QString OnPaper(const QString& line)
{
    QString out;
    for (QChar c : line) {
        if (c == QLatin1Char('\t'))
            out += QString(8 - out.size() % 8, QLatin1Char(' '));
        else
            out += c;
    }
    while (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

// The words of a line with the column each begins in: "12:Firma 20:Beispiel".
QString WordsWithColumns(const QString& line)
{
    QStringList words;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < line.size() && line[i] != QLatin1Char(' '))
            ++i;
        words << QStringLiteral("%1:%2").arg(start).arg(line.mid(start, i - start));
    }
    return words.join(QLatin1Char(' '));
}

// The printed lines of a PDF, each as its line number counted from the
// first printed line, then WordsWithColumns: "7 11:ABSENDER". The places come
// from the words' boxes, in character cells from the left edge of the text
// (which the line "ID: VolmW" in column 0 marks) and in line spacings from
// the first line of a single page.
QStringList PdfLinesWithColumns(const QString& pdf)
{
    struct Word {
        int Page;
        double X;
        double Y;
        double Width;
        QString Text;
    };
    QList<Word> words;
    for (const volmar::testing::PdfWord& w : PdfWords(pdf))
        words.append({w.Page, w.XMin, w.YMin, w.XMax - w.XMin, w.Text});
    double cell = 0;
    double letters = 0;
    double origin = -1;
    for (const Word& w : words) {
        cell += w.Width;
        letters += w.Text.size();
        if (w.Text == QLatin1String("ID:"))
            origin = w.X;
    }
    if (letters == 0 || origin < 0)
        return {};
    cell /= letters;
    // Reading order: page by page, top to bottom, left to right.
    std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
        if (a.Page != b.Page)
            return a.Page < b.Page;
        if (a.Y != b.Y)
            return a.Y < b.Y;
        return a.X < b.X;
    });
    // The line spacing is the smallest step between two printed lines.
    double spacing = 0;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const double step = words[i].Y - words[i - 1].Y;
        if (words[i].Page == words[i - 1].Page && step > cell / 2 && (spacing == 0 || step < spacing))
            spacing = step;
    }
    if (spacing == 0 || words.last().Page != words.first().Page)
        return {};
    QStringList lines;
    QStringList current;
    double lineY = -1;
    auto flush = [&] {
        if (!current.isEmpty())
            lines << QStringLiteral("%1 ").arg(qRound((lineY - words.first().Y) / spacing)) + current.join(QLatin1Char(' '));
        current.clear();
    };
    for (const Word& w : words) {
        if (lineY < 0 || std::abs(w.Y - lineY) > cell / 2) {
            flush();
            lineY = w.Y;
        }
        current << QStringLiteral("%1:%2").arg(qRound((w.X - origin) / cell)).arg(w.Text);
    }
    flush();
    return lines;
}

// Records how a button looks each time it is painted: its caption, its text
// colour and its cursor.
class PaintRecorder final : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    QStringList looks;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* button = static_cast<QPushButton*>(watched);
            looks << QStringLiteral("%1|%2|%3")
                         .arg(button->text(), button->palette().color(QPalette::ButtonText).name())
                         .arg(button->testAttribute(Qt::WA_SetCursor) ? int(button->cursor().shape()) : -1);
        }
        return false;
    }
};

}  // namespace

void TestOrderDialog::printIntoPdf()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    VOLMAR_CHECK(typeQuantity("AnzNORDIXPriv", QStringLiteral("2")));
    VOLMAR_CHECK(typeQuantity("AnzLUMICO", QStringLiteral("1")));
    QTest::keyClick(child<QLineEdit>("AnzLUMICO"), Qt::Key_Tab);
    QTest::mouseClick(m_dialog->findChild<volmar::RadioGroup*>("Choice_ZahlungsArt")->Item(1), Qt::LeftButton);
    VOLMAR_CHECK(fillAddress());
    QTest::keyClicks(child<QLineEdit>("User_Firma"), QStringLiteral("Beispiel & Co"));
    VOLMAR_CHECK(showPage(2));
    QTest::mouseClick(child<QLineEdit>("Choice_VideoResEdit"), Qt::LeftButton);
    QTest::keyClicks(child<QLineEdit>("Choice_VideoResEdit"), QStringLiteral("1280 x 1024"));
    auto* cdrom = child<QCheckBox>("Choice_DrivesCDROM");
    QTest::mouseClick(cdrom, Qt::LeftButton, {}, QPoint(8, cdrom->height() / 2));
    QVERIFY(cdrom->isChecked());
    VOLMAR_CHECK(showPage(3));
    QTest::keyClicks(child<QPlainTextEdit>("MemoMeckerGOOD"), QStringLiteral("Schnell und klar."));

    const QString pdf = m_dir.filePath(QStringLiteral("bestellschein.pdf"));
    volmar::testing::PrintToPdfFile(pdf);
    VOLMAR_CHECK(showPage(4));
    auto* recorder = new PaintRecorder(child<QPushButton>("AusdruckBTN"));
    auto reminder = AnswerNextBox();
    VOLMAR_CHECK(clickPrint());
    QTRY_VERIFY(reminder->Seen);
    // Busy while printing, then the normal look again, each painted at once.
    const QStringList looks = recorder->looks;
    delete recorder;
    const qsizetype busy = looks.indexOf(QStringLiteral("...drucke Bestellschein|#0000ff|%1").arg(int(Qt::WaitCursor)));
    QVERIFY2(busy >= 0, qPrintable(looks.join(QLatin1String(", "))));
    QVERIFY2(looks.indexOf(QStringLiteral(" Bestellschein&drucken|#000000|-1"), busy) > busy,
             qPrintable(looks.join(QLatin1String(", "))));
    QCOMPARE(reminder->Icon, QMessageBox::NoIcon);
    QCOMPARE(reminder->Title, QStringLiteral("VOLMAR"));
    QCOMPARE(reminder->Text, QStringLiteral("Bitte vergessen Sie nicht, den Bestellschein zu unterschreiben!"));

    auto* print = child<QPushButton>("AusdruckBTN");
    QCOMPARE(print->text(), QStringLiteral(" Bestellschein&drucken"));
    QCOMPARE(print->palette().color(QPalette::ButtonText), QColor(Qt::black));
    QVERIFY(!print->testAttribute(Qt::WA_SetCursor));
    auto* cancel = child<QPushButton>("AbbruchBeendenBTN");
    QCOMPARE(cancel->text(), QStringLiteral("Dialog schlie\u00DFen"));
    QCOMPARE(cancel->palette().color(QPalette::ButtonText), QColor(Qt::blue));
    QCOMPARE(notebook()->currentIndex(), 4);
    QVERIFY(m_dialog->isVisible());

    // The paper shows the composed sheet line by line, every word in its column.
    QVERIFY(QFile::exists(pdf));
    const auto sheet = volmar::ComposeOrderSheet(m_dialog->CurrentOrder());
    QStringList paper;
    for (const auto& row : sheet.GridRows)
        paper << WordsWithColumns(OnPaper(QString::fromStdString(row)));
    for (const auto& line : sheet.FeedbackLines)
        paper << WordsWithColumns(OnPaper(QString::fromStdString(line)));
    QStringList expected;
    qsizetype first = -1;
    for (qsizetype i = 0; i < paper.size(); ++i) {
        if (paper[i].isEmpty())
            continue;
        if (first < 0)
            first = i;
        expected << QStringLiteral("%1 ").arg(i - first) + paper[i];
    }
    const QStringList printed = PdfLinesWithColumns(pdf);
    QCOMPARE(printed.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(printed[i], expected[i]);
    QVERIFY(printed.contains(QStringLiteral("14 13:Firma 19:Beispiel 28:& 30:Co")));
    QVERIFY(printed.contains(QStringLiteral("28 13:2 17:x 19:NORDIX, 27:private 35:Nutzung 65:\u00E0 67:34,- 72:DM 82:68,- 87:DM")));
    QVERIFY(printed.contains(QStringLiteral("37 13:CD-ROM 20:vorhanden")));
    QVERIFY(printed.contains(QStringLiteral("38 13:Aufl\u00F6sung: 24:1280 29:x 31:1024")));
    QVERIFY(printed.contains(QStringLiteral("43 14:Schnell 22:und 26:klar.")));
    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    QVERIFY(PdfText(pdf).contains(QStringLiteral("Datum: ") + today));

    // Printing again composes the sheet afresh from the same entries.
    QFile::remove(pdf);
    auto again = AnswerNextBox();
    VOLMAR_CHECK(clickPrint());
    QTRY_VERIFY(again->Seen);
    QVERIFY(QFile::exists(pdf));
}

void TestOrderDialog::printWithoutPrinterKeepsEverything()
{
    VOLMAR_CHECK(typeQuantity("AnzNORDIXPriv", QStringLiteral("3")));
    VOLMAR_CHECK(fillAddress());
    child<QPlainTextEdit>("MemoMeckerGOOD")->setPlainText(QStringLiteral("gut"));
    // No printer and no PDF file chosen: the job cannot start.
    volmar::testing::PrintToPdfFile(QString());

    VOLMAR_CHECK(showPage(4));
    auto* recorder = new PaintRecorder(child<QPushButton>("AusdruckBTN"));
    auto error = AnswerNextBox();
    VOLMAR_CHECK(clickPrint());
    QTRY_VERIFY(error->Seen);
    // The busy look was on the screen before the job failed.
    QVERIFY2(recorder->looks.contains(QStringLiteral("...drucke Bestellschein|#0000ff|%1").arg(int(Qt::WaitCursor))),
             qPrintable(recorder->looks.join(QLatin1String(", "))));
    delete recorder;
    QCOMPARE(error->Icon, QMessageBox::Critical);
    QCOMPARE(error->Title, QStringLiteral("VOLMAR"));
    QVERIFY(!error->Text.isEmpty());
    // No reminder follows the error box: the click's handler, which would
    // show it, ended with the error box before the click returned.
    QVERIFY(!QApplication::activeModalWidget());

    auto* print = child<QPushButton>("AusdruckBTN");
    QCOMPARE(print->text(), QStringLiteral(" Bestellschein &drucken"));
    QVERIFY(print->palette().color(QPalette::ButtonText) != QColor(Qt::blue));
    QVERIFY(!print->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(child<QPushButton>("AbbruchBeendenBTN")->text(), QStringLiteral("Abbruch"));
    QCOMPARE(child<QLineEdit>("AnzNORDIXPriv")->displayText(), QStringLiteral("3  "));
    QCOMPARE(child<QLabel>("EndSumme")->text(), QStringLiteral("108,- DM"));
    QCOMPARE(child<QLineEdit>("User_Name")->text(), QStringLiteral("Hanna Beispiel"));
    QCOMPARE(child<QPlainTextEdit>("MemoMeckerGOOD")->toPlainText(), QStringLiteral("gut"));
    QCOMPARE(notebook()->currentIndex(), 4);

    // Once a PDF file is chosen the same entries print.
    const QString pdf = m_dir.filePath(QStringLiteral("nach_fehler.pdf"));
    volmar::testing::PrintToPdfFile(pdf);
    auto reminder = AnswerNextBox();
    VOLMAR_CHECK(clickPrint());
    QTRY_VERIFY(reminder->Seen);
    QCOMPARE(reminder->Text, QStringLiteral("Nicht vergessen den Verrechnungsscheck beizulegen\n"
                                            "und den Bestellschein zu unterschreiben!"));
    QVERIFY(QFile::exists(pdf));
}

void TestOrderDialog::changePrinterOpensSetupDialog()
{
    VOLMAR_CHECK(showPage(4));
    QString seen;
    QTimer::singleShot(50, this, [&seen] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            seen = dialog->objectName();
            dialog->close();
        }
    });
    QTest::mouseClick(child<QPushButton>("BitBtn1"), Qt::LeftButton);
    QCOMPARE(seen, QStringLiteral("PrinterSetupDialog1"));
    QVERIFY(!QApplication::activeModalWidget());
}

void TestOrderDialog::queueThatRefusesTheJob()
{
    const QString reason = m_cups->Start();
    if (!reason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no CUPS server of the test's own: ") + reason));
    // The cups-pdf queue is the current printer, as if chosen in the
    // printer set-up dialog.
    QPrinter& printer = volmar::CurrentPrinter();
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(QString::fromLatin1(volmar::testing::TestCupsServer::Queue));
    QCOMPARE(printer.outputFormat(), QPrinter::NativeFormat);
    const QString title = QStringLiteral("volmar-test-%1-bestellschein").arg(QCoreApplication::applicationPid());
    printer.setDocName(title);
    VOLMAR_CHECK(typeQuantity("AnzNORDIXPriv", QStringLiteral("1")));
    VOLMAR_CHECK(fillAddress());
    // The queue refuses the job: the standard error box, and none of the
    // steps after printing.
    QVERIFY(m_cups->Reject());
    auto error = AnswerNextBox();
    VOLMAR_CHECK(clickPrint());
    QTRY_VERIFY(error->Seen);
    QCOMPARE(error->Icon, QMessageBox::Critical);
    QCOMPARE(error->Title, QStringLiteral("VOLMAR"));
    QVERIFY2(error->Text.contains(QStringLiteral("nimmt keine Auftr\u00E4ge an")), qPrintable(error->Text));
    // The handler ended with the error box before the click returned.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(child<QPushButton>("AbbruchBeendenBTN")->text(), QStringLiteral("Abbruch"));
    QCOMPARE(child<QPushButton>("AusdruckBTN")->text(), QStringLiteral(" Bestellschein &drucken"));

    // Accepting again: printed, the reminder, "Dialog schließen".
    QVERIFY(m_cups->Accept());
    auto reminder = AnswerNextBox();
    VOLMAR_CHECK(clickPrint());
    QTRY_VERIFY(reminder->Seen);
    QCOMPARE(reminder->Icon, QMessageBox::NoIcon);
    QCOMPARE(child<QPushButton>("AbbruchBeendenBTN")->text(), QStringLiteral("Dialog schlie\u00DFen"));
    const QString printed = volmar::testing::TestCupsServer::WaitForOutput(title);
    QFile::remove(printed);
    QVERIFY2(!printed.isEmpty(), "cups-pdf wrote no file for the accepted order sheet");
    m_cups->Stop();
    volmar::testing::PrintToPdfFile(m_dir.filePath(QStringLiteral("danach.pdf")));
}

void TestOrderDialog::queueGetsEveryPageOfTheSheet()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("pdfinfo (poppler-utils) is not installed");
    const QString reason = m_cups->Start();
    if (!reason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no CUPS server of the test's own: ") + reason));
    // Every line ordered, every detail given and long feedback: a sheet of
    // three pages.
    for (const char* stem : {"NORDIXGew", "TAVEROPriv", "TAVEROGew", "ZORBIKPriv", "ZORBIKGew", "FERNICPriv",
                             "FERNICGew", "LUMWAPriv", "LUMWAGew", "LUMVOPriv", "LUMVOGew", "LUMICO"})
        child<QLineEdit>((QByteArray("Anz") + stem).constData())->setText(QStringLiteral("1"));
    VOLMAR_CHECK(typeQuantity("AnzNORDIXPriv", QStringLiteral("2")));
    VOLMAR_CHECK(fillAddress());
    for (const char* group : {"Choice_PCTyp", "Choice_System", "Choice_Videocard", "Choice_VideoMem",
                              "Choice_VideoRes", "Choice_VideoColors"})
        m_dialog->findChild<volmar::RadioGroup*>(QString::fromLatin1(group))->SetItemIndex(1);
    for (const char* box : {"Choice_Drives3", "Choice_Drives5", "Choice_DrivesCDROM", "Choice_Driveselse"})
        child<QCheckBox>(box)->setChecked(true);
    for (const char* memo : {"MemoMeckerGOOD", "MemoMeckerBAD", "MemoMeckerIDEE"}) {
        QStringList lines;
        for (int i = 1; i <= 30; ++i)
            lines << QStringLiteral("%1 Zeile %2").arg(QString::fromLatin1(memo)).arg(i);
        child<QPlainTextEdit>(memo)->setPlainText(lines.join(QLatin1Char('\n')));
    }

    // Into a PDF file on A4 paper first, for the pages the sheet has.
    const QString pdf = m_dir.filePath(QStringLiteral("drei_seiten.pdf"));
    volmar::testing::PrintToPdfFile(pdf);
    volmar::CurrentPrinter().setPageSize(QPageSize(QPageSize::A4));
    auto toFile = AnswerNextBox();
    VOLMAR_CHECK(clickPrint());
    QTRY_VERIFY(toFile->Seen);
    const int pages = volmar::testing::ReadPdfInfo(pdf).Pages;
    QCOMPARE(pages, 3);

    // Then on the A4 queue: one job with the same three pages.
    QPrinter& printer = volmar::CurrentPrinter();
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(QString::fromLatin1(volmar::testing::TestCupsServer::Queue));
    const QString title = QStringLiteral("volmar-test-%1-drei-seiten").arg(QCoreApplication::applicationPid());
    printer.setDocName(title);
    const qsizetype jobsBefore = m_cups->SpooledDocuments().size();
    auto toQueue = AnswerNextBox();
    VOLMAR_CHECK(clickPrint());
    QTRY_VERIFY(toQueue->Seen);
    QCOMPARE(toQueue->Icon, QMessageBox::NoIcon);
    const QStringList spooled = m_cups->SpooledDocuments();
    QCOMPARE(spooled.size(), jobsBefore + 1);
    QCOMPARE(volmar::testing::ReadPdfInfo(spooled.last()).Pages, pages);
    QCOMPARE(PdfText(spooled.last()), PdfText(pdf));
    const QString printed = volmar::testing::TestCupsServer::WaitForOutput(title);
    QVERIFY2(!printed.isEmpty(), "cups-pdf wrote no file for the order sheet");
    const int printedPages = volmar::testing::ReadPdfInfo(printed).Pages;
    QFile::remove(printed);
    QCOMPARE(printedPages, pages);
    printer.setDocName(QString());
    m_cups->Stop();
    volmar::testing::PrintToPdfFile(m_dir.filePath(QStringLiteral("danach.pdf")));
}

void TestOrderDialog::memoLinesAsDisplayed()
{
    const QString paragraph = QStringLiteral(
        "Die Belegung der Laufwerke ist auf einen Blick zu sehen, und der Baum der Verzeichnisse "
        "zeigt sofort, wo der Platz geblieben ist, auch auf sehr grossen Platten mit vielen Dateien.");
    auto* memo = child<QPlainTextEdit>("MemoMeckerIDEE");
    // The memo's page was never shown: its lines are those it will display.
    memo->setPlainText(paragraph + "\nZweiter Absatz\n\nnach leerer Zeile\n");
    const std::vector<std::string> hidden = m_dialog->CurrentOrder().MemoMeckerIDEE;

    VOLMAR_CHECK(showPage(3));
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    const std::vector<std::string> shown = m_dialog->CurrentOrder().MemoMeckerIDEE;
    QCOMPARE(shown, hidden);

    // The paragraph wraps into several lines that together are its text; the
    // empty paragraph stays, the final line break adds no line.
    QVERIFY(shown.size() >= 5);
    QCOMPARE(shown[shown.size() - 1], std::string("nach leerer Zeile"));
    QCOMPARE(shown[shown.size() - 2], std::string());
    QCOMPARE(shown[shown.size() - 3], std::string("Zweiter Absatz"));
    QString joined;
    for (std::size_t i = 0; i + 3 < shown.size(); ++i)
        joined += QString::fromStdString(shown[i]);
    QCOMPARE(joined, paragraph);
    QVERIFY(shown.size() - 3 >= 2);
    const QFontMetrics metrics(memo->font());
    for (std::size_t i = 0; i + 3 < shown.size(); ++i)
        QVERIFY(metrics.horizontalAdvance(QString::fromStdString(shown[i]).trimmed()) <= memo->viewport()->width());

    memo->clear();
    QVERIFY(m_dialog->CurrentOrder().MemoMeckerIDEE.empty());
}
