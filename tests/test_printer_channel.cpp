// The text printer channel, printing into real PDF files that are read back
// with pdftotext, and onto queues of the test's own CUPS server.
#include <cmath>
#include <functional>
#include <memory>

#include <QApplication>
#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/application.h"
#include "platform/printing.h"
#include "tests/cups_server.h"
#include "tests/open_windows.h"
#include "tests/pdf_text.h"
#include "tests/test_main.h"

using volmar::testing::PdfText;
using volmar::testing::PdfWords;
using volmar::testing::ReadPdfInfo;
using volmar::testing::TestCupsServer;

namespace {

// Prints `lines` into a fresh PDF file and returns its text.
QString PrintLines(const QStringList& lines, const QString& pdf)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    volmar::TextPrinterChannel channel(printer);
    channel.Open();
    for (const QString& line : lines)
        channel.WriteLine(line);
    channel.Close();
    return PdfText(pdf);
}

// The message of the PrinterError `step` raises; empty when it raises none.
QString PrinterErrorOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const volmar::PrinterError& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

}  // namespace

class TestPrinterChannel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void tabStops_data();
    void tabStops();
    void overlongLineContinuesOnNextLine();
    void pageBreakWhenPageIsFull();
    void noPrinterIsAnError();
    void currentPrinterPrintsIntoChosenPdf();
    void hundredColumnsFitThePage_data();
    void hundredColumnsFitThePage();
    void cupsServerNotRunningIsNotNoPrinter();
    void queueThatRefusesTheJobIsAPrinterFault();
    void queueJobHasEveryPageOnQueuePaper_data();
    void queueJobHasEveryPageOnQueuePaper();

private:
    // Starts the test's own CUPS server with its A4 and Letter queues; the
    // reason when it cannot run here.
    QString startCups();
    [[nodiscard]] QString jobTitle(const QString& name) const
    {
        return QStringLiteral("volmar-test-%1-").arg(QCoreApplication::applicationPid()) + name;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<volmar::testing::TestCupsServer> m_cups;
};

void TestPrinterChannel::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QVERIFY(m_dir.isValid());
    // Every CUPS request of this process goes to the test's own server,
    // which runs only while a test needs it.
    m_cups = std::make_unique<volmar::testing::TestCupsServer>();
    m_cups->UseInThisProcess();
}

void TestPrinterChannel::cleanup()
{
    VOLMAR_VERIFY_NO_WINDOW_LEFT();
}

void TestPrinterChannel::tabStops_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("printed");
    // A TAB advances to the next multiple of eight character widths.
    QTest::newRow("from column 1") << "A\tB" << "A       B";
    QTest::newRow("from column 7") << "ABCDEFG\tH" << "ABCDEFG H";
    QTest::newRow("exactly on a stop") << "ABCDEFGH\tI" << "ABCDEFGH        I";
    QTest::newRow("two tabs") << "\t\tX" << "                X";
    QTest::newRow("umlaut and box line") << "Größe\t│" << "Größe   │";
}

void TestPrinterChannel::tabStops()
{
    QFETCH(QString, line);
    QFETCH(QString, printed);
    const QString pdf = m_dir.filePath(QStringLiteral("tabs.pdf"));
    // Line 1 measures the character cell; line 2 is the line under test.
    PrintLines({QStringLiteral("0123456789"), line}, pdf);
    const QList<volmar::testing::PdfWord> words = PdfWords(pdf);
    QVERIFY(!words.isEmpty());
    const volmar::testing::PdfWord ruler = words.first();
    QCOMPARE(ruler.Text, QStringLiteral("0123456789"));
    const double cell = (ruler.XMax - ruler.XMin) / 10.0;
    // Each word of the line must start in the column it has in `printed`.
    QStringList found;
    for (const volmar::testing::PdfWord& word : words.mid(1)) {
        const int column = int(std::lround((word.XMin - ruler.XMin) / cell));
        found << QStringLiteral("%1@%2").arg(word.Text).arg(column);
    }
    QStringList expected;
    static const QRegularExpression wordPattern(QStringLiteral("\\S+"));
    for (auto it = wordPattern.globalMatch(printed); it.hasNext();) {
        const auto match = it.next();
        expected << QStringLiteral("%1@%2").arg(match.captured()).arg(match.capturedStart());
    }
    QCOMPARE(found, expected);
}

void TestPrinterChannel::overlongLineContinuesOnNextLine()
{
    QString digits;
    for (int i = 0; i < 250; ++i)
        digits += QChar(u'0' + i % 10);
    const QString text = PrintLines({digits, QStringLiteral("Ende")}, m_dir.filePath(QStringLiteral("long.pdf")));
    QStringList rows;
    for (const QString& row : text.split(QLatin1Char('\n')))
        if (!row.trimmed().isEmpty())
            rows << row.trimmed();
    // The first piece is as wide as the page; every piece but the last is
    // as wide, and nothing is lost: the pieces, one after the other, give
    // the line.
    const qsizetype perLine = rows.value(0).size();
    QVERIFY2(perLine > 40 && perLine < 250, qPrintable(QString::number(perLine)));
    QString joined;
    int i = 0;
    for (; i < rows.size() && rows[i] != QStringLiteral("Ende"); ++i) {
        if (i + 1 < rows.size() && rows[i + 1] != QStringLiteral("Ende"))
            QCOMPARE(rows[i].size(), perLine);
        QVERIFY(rows[i].size() <= perLine);
        joined += rows[i];
    }
    QCOMPARE(joined, digits);
    QVERIFY(i >= 2);

    // A line padded with blanks beyond the page gives no empty line after it.
    const QString padded = QStringLiteral("Kopf") + QString(perLine + 20, QLatin1Char(' '));
    const QString paddedText = PrintLines({padded, QStringLiteral("Fuß")},
                                          m_dir.filePath(QStringLiteral("padded.pdf")));
    const QStringList paddedRows = paddedText.split(QLatin1Char('\n'));
    QCOMPARE(paddedRows.value(0).trimmed(), QStringLiteral("Kopf"));
    QCOMPARE(paddedRows.value(1).trimmed(), QStringLiteral("Fuß"));

    // A line break inside a line starts a new printed line.
    const QString broken = PrintLines({QStringLiteral("Musterweg 12\nD-99999 Musterstadt\r\nBRD")},
                                      m_dir.filePath(QStringLiteral("breaks.pdf")));
    const QStringList brokenRows = broken.split(QLatin1Char('\n'));
    QCOMPARE(brokenRows.value(0).trimmed(), QStringLiteral("Musterweg 12"));
    QCOMPARE(brokenRows.value(1).trimmed(), QStringLiteral("D-99999 Musterstadt"));
    QCOMPARE(brokenRows.value(2).trimmed(), QStringLiteral("BRD"));
}

void TestPrinterChannel::pageBreakWhenPageIsFull()
{
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines << QStringLiteral("Zeile %1").arg(i);
    const QString pdf = m_dir.filePath(QStringLiteral("pages.pdf"));
    const QString text = PrintLines(lines, pdf);
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QVERIFY2(pages.size() >= 2, qPrintable(QString::number(pages.size())));
    // Every line is printed once, in order, and no page is overfull.
    QStringList printed;
    for (const QString& page : pages)
        for (const QString& row : page.split(QLatin1Char('\n')))
            if (!row.trimmed().isEmpty())
                printed << row.trimmed();
    QCOMPARE(printed, lines);
    const int firstPageLines = int(pages[0].split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    QVERIFY(firstPageLines > 40);
    QVERIFY(pages[1].trimmed().startsWith(QStringLiteral("Zeile %1").arg(firstPageLines + 1)));
}

void TestPrinterChannel::noPrinterIsAnError()
{
    // Without a printer Qt turns a printer into a PDF writer with no file:
    // that job cannot start.
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString());
    volmar::TextPrinterChannel channel(printer);
    QVERIFY_THROWS_EXCEPTION(volmar::PrinterError, channel.Open());
    QVERIFY_THROWS_EXCEPTION(volmar::PrinterError, channel.WriteLine(QStringLiteral("x")));

    // A file that cannot be written is no better.
    QPrinter broken;
    broken.setOutputFormat(QPrinter::PdfFormat);
    broken.setOutputFileName(m_dir.filePath(QStringLiteral("no/such/folder/x.pdf")));
    volmar::TextPrinterChannel brokenChannel(broken);
    QVERIFY_THROWS_EXCEPTION(volmar::PrinterError, brokenChannel.Open());
}

void TestPrinterChannel::currentPrinterPrintsIntoChosenPdf()
{
    const QString pdf = m_dir.filePath(QStringLiteral("current.pdf"));
    volmar::testing::PrintToPdfFile(pdf);
    volmar::TextPrinterChannel channel;
    channel.Open();
    channel.WriteLine(QStringLiteral("Bestellschein"));
    channel.Close();
    QVERIFY(QFile::exists(pdf));
    QCOMPARE(PdfText(pdf).trimmed(), QStringLiteral("Bestellschein"));
}

void TestPrinterChannel::hundredColumnsFitThePage_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("A4") << int(QPageSize::A4);
    QTest::newRow("Letter") << int(QPageSize::Letter);
}

void TestPrinterChannel::hundredColumnsFitThePage()
{
    QFETCH(int, page);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = m_dir.filePath(QStringLiteral("columns.pdf"));
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::PageSizeId(page)));
    QString row;
    for (int i = 0; i < 100; ++i)
        row += QChar(u'0' + i % 10);
    volmar::TextPrinterChannel channel(printer);
    channel.Open();
    channel.WriteLine(row);
    channel.WriteLine(row + row.left(20));
    channel.Close();
    // The 100-column row is one printed line; a longer one still continues
    // on the next line, nothing lost.
    QStringList lines;
    for (const QString& line : PdfText(pdf).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    QCOMPARE(lines.value(0), row);
    QVERIFY(lines.size() >= 3);
    QCOMPARE(lines.value(1) + lines.value(2), row + row.left(20));
}

void TestPrinterChannel::cupsServerNotRunningIsNotNoPrinter()
{
    // The test's CUPS server is not running: Qt finds no printer and makes
    // the printer a PDF writer without file, as on a machine whose CUPS
    // server is down. Printers may well be installed there.
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString());
    volmar::TextPrinterChannel channel(printer);
    const QString message = PrinterErrorOf([&] { channel.Open(); });
    QVERIFY2(message.contains(QStringLiteral("Druckdienst (CUPS) l\u00E4uft nicht")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("installiert")), qPrintable(message));
}

void TestPrinterChannel::queueThatRefusesTheJobIsAPrinterFault()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    const QString reason = m_cups->Start();
    if (!reason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no CUPS server of the test's own: ") + reason));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(QString::fromLatin1(volmar::testing::TestCupsServer::Queue));
    QCOMPARE(printer.outputFormat(), QPrinter::NativeFormat);
    QVERIFY(printer.isValid());
    const QString stem = QStringLiteral("volmar-test-%1-").arg(QCoreApplication::applicationPid());
    auto printOne = [&](const QString& title, const QString& text) {
        printer.setDocName(title);
        volmar::TextPrinterChannel channel(printer);
        return PrinterErrorOf([&] {
            channel.Open();
            channel.WriteLine(text);
            channel.Close();
        });
    };

    // Accepting: the job reaches the queue, and cups-pdf prints it.
    QCOMPARE(printOne(stem + QStringLiteral("angenommen"), QStringLiteral("Auftrag angenommen")), QString());
    const QString printed = volmar::testing::TestCupsServer::WaitForOutput(stem + QStringLiteral("angenommen"));
    QVERIFY2(!printed.isEmpty(), "cups-pdf wrote no file for the accepted job");
    // cups-pdf renders the job anew through Ghostscript, which keeps the
    // glyphs but not their character codes: a PDF with text on it is what
    // shows that the job arrived.
    QFile output(printed);
    QVERIFY(output.open(QIODevice::ReadOnly));
    const bool isPdf = output.read(5) == "%PDF-";
    output.close();
    const QString outputText = PdfText(printed).trimmed();
    QFile::remove(printed);
    QVERIFY(isPdf);
    QVERIFY(!outputText.isEmpty());

    // Rejecting (cupsreject): the job does not reach the printer, which is
    // a printer fault, not a success.
    QVERIFY(m_cups->Reject());
    const QString refused = printOne(stem + QStringLiteral("abgelehnt"), QStringLiteral("Auftrag abgelehnt"));
    QVERIFY2(refused.contains(QStringLiteral("nimmt keine Auftr\u00E4ge an")), qPrintable(refused));
    QVERIFY(refused.contains(QString::fromLatin1(volmar::testing::TestCupsServer::Queue)));
    QVERIFY(volmar::testing::TestCupsServer::WaitForOutput(stem + QStringLiteral("abgelehnt"), 2).isEmpty());

    // The queue is deleted while it is the chosen printer.
    QVERIFY(m_cups->Accept());
    QVERIFY(m_cups->Remove());
    const QString gone = printOne(stem + QStringLiteral("geloescht"), QStringLiteral("Auftrag ohne Drucker"));
    QVERIFY2(gone.contains(QStringLiteral("gibt es nicht")), qPrintable(gone));

    // The server stops while the queue is the chosen printer.
    m_cups->Stop();
    const QString down = printOne(stem + QStringLiteral("ohne-server"), QStringLiteral("ohne Server"));
    QVERIFY2(down.contains(QStringLiteral("Druckdienst (CUPS) l\u00E4uft nicht")), qPrintable(down));
    QVERIFY2(!down.contains(QStringLiteral("installiert")), qPrintable(down));
}

QString TestPrinterChannel::startCups()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        return QStringLiteral("pdfinfo (poppler-utils) is not installed");
    return m_cups->StartWithLetterQueue();
}

void TestPrinterChannel::queueJobHasEveryPageOnQueuePaper_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("A4 queue") << QString::fromLatin1(TestCupsServer::Queue) << 595 << 842;
    QTest::newRow("Letter queue") << QString::fromLatin1(TestCupsServer::LetterQueue) << 612 << 792;
}

void TestPrinterChannel::queueJobHasEveryPageOnQueuePaper()
{
    QFETCH(QString, queue);
    QFETCH(int, width);
    QFETCH(int, height);
    if (const QString reason = startCups(); !reason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no CUPS server of the test's own: ") + reason));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(queue);
    QCOMPARE(printer.outputFormat(), QPrinter::NativeFormat);
    const qsizetype jobsBefore = m_cups->SpooledDocuments().size();
    const QString title = jobTitle(queue);
    // A row of 100 columns, then 200 numbered lines.
    QString row;
    for (int i = 0; i < 100; ++i)
        row += QChar(u'0' + i % 10);
    QStringList lines{row};
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("Zeile %1").arg(i);
    printer.setDocName(title);
    volmar::TextPrinterChannel channel(printer);
    channel.Open();
    for (const QString& line : lines)
        channel.WriteLine(line);
    channel.Close();

    // One job with every page, laid out on the queue's own paper, with
    // every line in order and the 100 columns on one printed line.
    const QStringList spooled = m_cups->SpooledDocuments();
    QCOMPARE(spooled.size(), jobsBefore + 1);
    const volmar::testing::PdfInfo job = ReadPdfInfo(spooled.last());
    QVERIFY2(job.Pages >= 3, qPrintable(QString::number(job.Pages)));
    QCOMPARE(qRound(job.Width), width);
    QCOMPARE(qRound(job.Height), height);
    QStringList arrived;
    for (const QString& line : PdfText(spooled.last()).split(QRegularExpression(QStringLiteral("[\\n\\f]"))))
        if (!line.trimmed().isEmpty())
            arrived << line.trimmed();
    QCOMPARE(arrived, lines);
    // The printer prints all of them, under the document's name.
    const QString printed = TestCupsServer::WaitForOutput(title);
    QVERIFY2(!printed.isEmpty(), "cups-pdf wrote no file for the job");
    const int printedPages = ReadPdfInfo(printed).Pages;
    QFile::remove(printed);
    QCOMPARE(printedPages, job.Pages);
    m_cups->Stop();
}

VOLMAR_TEST_MAIN(TestPrinterChannel)

#include "test_printer_channel.moc"
