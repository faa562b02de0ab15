// Printing the information dialog's shown page: the price page with its TAB
// stops, the terms page as the text area displays it, a printer that cannot
// start and a CUPS queue that refuses the page.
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
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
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
#include "tests/pdf_text.h"
#include "tests/test_about_dialog.h"
#include "tests/test_support.h"

using volmar::testing::BoxWatch;
using volmar::testing::SeenBox;

using volmar::testing::PdfText;
using volmar::testing::PdfWords;

namespace {

// The non-empty lines of a text, with the blanks at their ends removed.
QStringList FilledLines(const QString& text)
{
    // `trimmed()` also removes form feeds, so page breaks in a PDF's text neither add lines nor
    // cling to the first line of a page.
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    return lines;
}

}  // namespace

void TestAboutDialog::printsPricePage()
{
    QVERIFY(showDialog());
    VOLMAR_CHECK(selectPage(2));
    const QString pdf = printShownPage();
    const QStringList printed = FilledLines(pdf);
    QCOMPARE(printed.size(), 14);  // sixteen lines, two of them empty

    // In the order of the page; `found` walks through the list as price lines turn up.
    const QStringList prices{"68,00 DM", "34,00 DM", "34,00 DM", "140,00 DM", "70,00 DM", "50,00 DM",
                             "30,00 DM", "68,00 DM", "34,00 DM", "89,00 DM", "59,00 DM"};
    // The untrimmed lines are needed here, because trimming would remove leading blanks and shift
    // the columns being compared.
    const QStringList rawLines = pdf.split(QLatin1Char('\n'));
    qsizetype column = -1;
    int found = 0;
    for (const QString& line : rawLines) {
        if (!line.contains(QStringLiteral(",00 DM")))
            continue;
        QVERIFY2(line.trimmed().endsWith(prices[found]), qPrintable(line));
        // Every TAB went to a tab stop: the prices stand in one column.
        const qsizetype at = line.indexOf(prices[found]);
        // The first price line sets the column that the other ten must match.
        if (column < 0)
            column = at;
        QVERIFY2(at == column, qPrintable(line));
        ++found;
    }
    QCOMPARE(found, 11);
    QVERIFY(printed[0].startsWith(QStringLiteral("NORDIX gewerblich pro Terminal")));
    QVERIFY(printed.last().startsWith(QStringLiteral("Preisstand April 1995")));

    // The button has its normal look again.
    QPushButton* print = button("BitBTNPrintPage");
    QCOMPARE(print->text(), QStringLiteral("Seite &drucken"));
    QCOMPARE(print->palette().color(QPalette::ButtonText), QApplication::palette().color(QPalette::WindowText));
    // The attribute is set while a widget has a cursor of its own, so this shows that none was
    // left on the button.
    QVERIFY(!print->testAttribute(Qt::WA_SetCursor));
}

void TestAboutDialog::printsTermsPageAsDisplayed_data()
{
    QTest::addColumn<int>("areaWidth");
    // 573 is the width that the dialog gives its text area; at 300 the long lines have to wrap.
    QTest::newRow("as designed") << 573;
    QTest::newRow("narrow area wraps lines") << 300;
}

void TestAboutDialog::printsTermsPageAsDisplayed()
{
    QFETCH(int, areaWidth);
    QVERIFY(showDialog());
    VOLMAR_CHECK(selectPage(1));
    memo()->resize(areaWidth, memo()->height());
    // Waits until the viewport has followed the resize. At 300 the old, wider viewport fails the
    // condition until then; at 573 it holds at once, since the frame and scroll bar take some of
    // the width.
    QTRY_COMPARE(memo()->viewport()->width() < areaWidth, true);
    // Taken before printing and after the resize, so that the paper is compared with what the
    // screen showed.
    const QStringList displayed = volmar::DisplayedLines(*memo());
    if (areaWidth == 573)
        QCOMPARE(displayed.size(), 130);
    else
        QVERIFY(displayed.size() > 150);

    const QString pdfText = printShownPage();
    const QStringList printed = FilledLines(pdfText);
    // Empty lines are dropped on both sides, so only the order and content of the filled lines
    // count, wrapped parts included.
    QCOMPARE(printed, FilledLines(displayed.join(QLatin1Char('\n'))));
    // 130 lines and more do not fit on one page.
    QVERIFY(pdfText.count(QLatin1Char('\f')) >= 2);
    QVERIFY(printed.last().endsWith(QStringLiteral("Musterstadt, im April 1995")));
}

void TestAboutDialog::printerThatCannotStart()
{
    QVERIFY(showDialog());
    VOLMAR_CHECK(selectPage(2));
    // No printer installed and no PDF file chosen.
    QPrinter& printer = volmar::CurrentPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString());
    // The watch is set up before the click, as the message box appears while the click is still
    // being handled.
    BoxWatch box;
    QTest::mouseClick(button("BitBTNPrintPage"), Qt::LeftButton);
    QTRY_VERIFY(box->Seen);
    QCOMPARE(int(box->Icon), int(QMessageBox::Critical));
    QCOMPARE(box->Title, QStringLiteral("VOLMAR"));
    QVERIFY2(box->Text.contains(QStringLiteral("kein Drucker")), qPrintable(box->Text));
    // The button gets its normal look back, and the dialog goes on.
    QPushButton* print = button("BitBTNPrintPage");
    QCOMPARE(print->text(), QStringLiteral("Seite &drucken"));
    QCOMPARE(print->palette().color(QPalette::ButtonText), QApplication::palette().color(QPalette::WindowText));
    QVERIFY(m_dialog->isVisible());
    // A failed print must not block the next one: with a PDF file set again, the same page prints.
    QVERIFY(!printShownPage().isEmpty());
}

void TestAboutDialog::queueThatRefusesThePage()
{
    // `Start()` returns an empty string on success and otherwise the reason, which becomes the
    // skip message.
    const QString reason = m_cups->Start();
    if (!reason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no CUPS server of the test's own: ") + reason));
    QVERIFY(showDialog());
    VOLMAR_CHECK(selectPage(2));
    QPrinter& printer = volmar::CurrentPrinter();
    // An earlier print may have left a PDF file name on the printer, so it is cleared before the
    // output is switched to the queue.
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(QString::fromLatin1(volmar::testing::TestCupsServer::Queue));
    // In PDF format the page would go to a file and the refusal could not show.
    QCOMPARE(printer.outputFormat(), QPrinter::NativeFormat);
    // The queue refuses only from here on, after the server has started and the printer has been
    // pointed at it.
    QVERIFY(m_cups->Reject());
    BoxWatch box;
    QTest::mouseClick(button("BitBTNPrintPage"), Qt::LeftButton);
    QTRY_VERIFY(box->Seen);
    QCOMPARE(int(box->Icon), int(QMessageBox::Critical));
    QCOMPARE(box->Title, QStringLiteral("VOLMAR"));
    QVERIFY2(box->Text.contains(QStringLiteral("nimmt keine Auftr\u00E4ge an")), qPrintable(box->Text));
    QCOMPARE(button("BitBTNPrintPage")->text(), QStringLiteral("Seite &drucken"));
    // The last print goes to a PDF file and needs no server.
    m_cups->Stop();
    QVERIFY(!printShownPage().isEmpty());
}

void TestAboutDialog::termsPageReachesQueueWithEveryPage()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("pdfinfo (poppler-utils) is not installed");
    const QString reason = m_cups->Start();
    if (!reason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no CUPS server of the test's own: ") + reason));
    QVERIFY(showDialog());
    VOLMAR_CHECK(selectPage(1));
    // Into a PDF file on A4 paper first, for the pages the terms take.
    volmar::CurrentPrinter().setPageSize(QPageSize(QPageSize::A4));
    const QString onFile = printShownPage();
    // Builds the name that `printShownPage()` has just used; `m_printed` has not changed since.
    const QString pdf = m_dir->filePath(QStringLiteral("seite%1.pdf").arg(m_printed));
    const int pages = volmar::testing::ReadPdfInfo(pdf).Pages;
    // With a single page the comparisons below could not show that later pages get lost.
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));

    // Then on the A4 queue: one job with all of them.
    QPrinter& printer = volmar::CurrentPrinter();
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(QString::fromLatin1(volmar::testing::TestCupsServer::Queue));
    // The process number keeps the job's title apart from those of other runs, as the output file
    // is looked up by it.
    const QString title = QStringLiteral("volmar-test-%1-agb").arg(QCoreApplication::applicationPid());
    printer.setDocName(title);
    // Counted beforehand, because the spool may already hold documents of earlier jobs.
    const qsizetype jobsBefore = m_cups->SpooledDocuments().size();
    BoxWatch box;
    QTest::mouseClick(button("BitBTNPrintPage"), Qt::LeftButton);
    QVERIFY2(!box->Seen, qPrintable(box->Text));
    const QStringList spooled = m_cups->SpooledDocuments();
    // Exactly one more document: the pages must not be split into several jobs.
    QCOMPARE(spooled.size(), jobsBefore + 1);
    QCOMPARE(volmar::testing::ReadPdfInfo(spooled.last()).Pages, pages);
    QCOMPARE(PdfText(spooled.last()), onFile);
    const QString printed = volmar::testing::TestCupsServer::WaitForOutput(title);
    QVERIFY2(!printed.isEmpty(), "cups-pdf wrote no file for the terms page");
    const int printedPages = volmar::testing::ReadPdfInfo(printed).Pages;
    // Removed before the comparison, since a failing QCOMPARE leaves the test at once and would
    // leave the file behind.
    QFile::remove(printed);
    QCOMPARE(printedPages, pages);
    // The printer object outlives this test, so the title is taken back for later prints.
    printer.setDocName(QString());
    m_cups->Stop();
}
