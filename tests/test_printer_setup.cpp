// The printer set-up dialog on the current printer: its German buttons, and
// what it changes on queues of the test's own CUPS server when the user
// cancels it, accepts another queue or chooses a paper.
#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/printing.h"
#include "tests/cups_server.h"
#include "tests/modal_answer.h"
#include "tests/open_windows.h"
#include "tests/pdf_text.h"
#include "tests/test_main.h"
#include "tests/test_support.h"

using volmar::testing::ReadPdfInfo;
using volmar::testing::TestCupsServer;

namespace {

// Runs `step` on the printer set-up dialog as soon as it is open.
void OnSetupDialog(const std::function<void(QPrintDialog*)>& step)
{
    // The dialog blocks its caller in an event loop of its own, so the step has to be queued
    // before RunPrinterSetupDialog() is called. This timer then fires inside that loop and looks
    // every 10 ms. Steps may capture the test's locals by reference, since the test is still
    // waiting in the call while they run.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        // Returning leaves the timer running, so a dialog that is not up yet is looked for again
        // 10 ms later.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before the step runs: a step can open a message box or the properties sheet,
        // whose nested event loop would otherwise fire this timer again and run the step twice.
        // deleteLater() keeps the timer, and with it the lambda that holds `step`, alive until the
        // step has returned.
        timer->stop();
        timer->deleteLater();
        step(dialog);
    });
    timer->start();
}

// Runs `step` on the print dialog's properties sheet, a modal dialog over it.
void OnPropertiesDialog(const std::function<void(QDialog*)>& step)
{
    // Arm this inside a set-up step, before clicking the button that opens the sheet: the click
    // does not return until the sheet is closed, so only a timer can reach it.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Until the sheet is up, the active modal widget is the print dialog, which is a QDialog
        // as well. The second test skips it, so that the step is not run on the wrong window.
        if (!sheet || qobject_cast<QPrintDialog*>(sheet) || !sheet->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        step(sheet);
    });
    timer->start();
}

// Finds the button by its standard role rather than its text, so the tests that click it do not
// depend on the translated label. Null when the dialog has no button box or the box has no such
// button.
QPushButton* DialogButton(QPrintDialog* dialog, QDialogButtonBox::StandardButton which)
{
    auto* box = dialog->findChild<QDialogButtonBox*>();
    return box ? box->button(which) : nullptr;
}

// Picks the entry of the dialog's printer list that names `queue`, or the
// PDF file entry ("In PDF-Datei drucken") when `queue` is empty.
bool PickInSetupDialog(QPrintDialog* dialog, const QString& queue)
{
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    if (!printers)
        return false;
    for (int i = 0; i < printers->count(); ++i) {
        const QString text = printers->itemText(i);
        // A queue must match the whole text, so that a queue whose name merely contains another's
        // is not taken for it. The PDF entry is a translated phrase and is recognised by the part
        // "PDF-Datei".
        if (queue.isEmpty() ? text.contains(QLatin1String("PDF-Datei")) : text == queue) {
            // Changing the index works as a choice by the user does: the dialog applies it to its
            // printer at once, before OK or Cancel.
            printers->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// Makes the current printer print on `queue`.
void UseQueue(const QString& queue)
{
    // The tests share this one printer, and an earlier one may have left it on a PDF file. The
    // file name and the PDF format are cleared before the queue is named, since with a file name
    // still set the jobs would go to the file.
    QPrinter& printer = volmar::CurrentPrinter();
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(queue);
}

}  // namespace

// The tests share one printer and one server object. A test that prints calls startCups() first,
// skips itself if that gives a reason, puts the printer into a known state with UseQueue() or
// PrintToPdfFile(), and stops the server at its end. A dialog test queues its step, runs the
// dialog, and checks only afterwards what the step recorded.
class TestPrinterSetup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void printerSetupDialogWorksOnCurrentPrinter();
    void printerSetupDialogSpeaksGerman();
    // Qt Test calls the function ending in _data first and then runs the test of the same name
    // once for each row it added.
    void cancelledSetupChoosesNothing_data();
    void cancelledSetupChoosesNothing();
    void cancelledSetupKeepsPdfFile();
    void acceptedSetupChoosesQueueAndItsPaper();
    void paperChosenInSetupIsKept();
    void reopenedSetupShowsTheChoice_data();
    void reopenedSetupShowsTheChoice();

private:
    // Starts the test's own CUPS server with its A4 and Letter queues; the
    // reason when it cannot run here.
    QString startCups();
    // The process id keeps the titles of two runs apart: process 4711 and "letter" give
    // "volmar-test-4711-letter". PrintNumberedLines() and WaitForOutput() must be given the same
    // name, or the wait looks for another job.
    [[nodiscard]] QString jobTitle(const QString& name) const
    {
        return QStringLiteral("volmar-test-%1-").arg(QCoreApplication::applicationPid()) + name;
    }

    // Holds the PDF files the tests write and is deleted with its contents when the test object
    // goes. Its subfolder "fehlt" is deliberately never made.
    QTemporaryDir m_dir;
    std::unique_ptr<TestCupsServer> m_cups;
};

void TestPrinterSetup::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Every CUPS request of this process goes to the test's own server,
    // which runs only while a test needs it.
    m_cups = std::make_unique<TestCupsServer>();
    m_cups->UseInThisProcess();
}

// Qt Test calls this after each test function and each data row, so a window left open is reported
// for the row that left it.
void TestPrinterSetup::cleanup()
{
    VOLMAR_VERIFY_NO_WINDOW_LEFT();
}

// An empty result means that the server is running. The search for pdfinfo comes first, so no
// server is started where the page sizes of the jobs could not be read.
QString TestPrinterSetup::startCups()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        return QStringLiteral("pdfinfo (poppler-utils) is not installed");
    return m_cups->StartWithLetterQueue();
}

void TestPrinterSetup::printerSetupDialogWorksOnCurrentPrinter()
{
    QString seenTitle;
    QPrinter* seenPrinter = nullptr;
    // Runs in the dialog's own event loop, 50 ms after it is started. The lambda only records what
    // it sees: a failing QCOMPARE in it would return from the lambda, not from the test.
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seenTitle = dialog->windowTitle();
        seenPrinter = dialog->printer();
        dialog->reject();
    });
    QVERIFY(!volmar::RunPrinterSetupDialog());
    QCOMPARE(seenTitle, QStringLiteral("Druckereinrichtung"));
    // Compares addresses: the dialog must work on the current printer itself, not on a copy whose
    // settings would be lost.
    QCOMPARE(seenPrinter, &volmar::CurrentPrinter());
}

void TestPrinterSetup::printerSetupDialogSpeaksGerman()
{
    QStringList buttons;
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Hidden buttons are left out, because only what the user can see counts. The '&' that
        // marks the shortcut letter is removed, so "&Abbrechen" is compared as "Abbrechen".
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->isVisible())
                buttons << button->text().remove(QLatin1Char('&'));
        dialog->reject();
    });
    QVERIFY(!volmar::RunPrinterSetupDialog());
    QVERIFY2(buttons.contains(QStringLiteral("Abbrechen")), qPrintable(buttons.join(QLatin1String(", "))));
    QVERIFY2(!buttons.contains(QStringLiteral("Cancel")), qPrintable(buttons.join(QLatin1String(", "))));
    // The dialog chooses a printer; it prints nothing.
    QVERIFY2(buttons.contains(QStringLiteral("\u00DCbernehmen")), qPrintable(buttons.join(QLatin1String(", "))));
    QVERIFY2(!buttons.contains(QStringLiteral("Drucken")), qPrintable(buttons.join(QLatin1String(", "))));
}

void TestPrinterSetup::cancelledSetupChoosesNothing_data()
{
    // The value also selects the way through the test: a queue name picks that queue, an empty
    // string picks the PDF entry, and a value ending in ".pdf" picks the PDF entry and types that
    // path.
    QTest::addColumn<QString>("choice");
    QTest::newRow("another queue, Abbrechen") << QString::fromLatin1(TestCupsServer::LetterQueue);
    QTest::newRow("PDF output, Abbrechen") << QString();
    QTest::newRow("PDF path refused, Esc") << QStringLiteral("fehlt/auftrag.pdf");
}

void TestPrinterSetup::cancelledSetupChoosesNothing()
{
    QFETCH(QString, choice);
    if (const QString reason = startCups(); !reason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no CUPS server of the test's own: ") + reason));
    const QString queue = QString::fromLatin1(TestCupsServer::Queue);
    UseQueue(queue);
    // QPrinter ignores a printer name it does not know. Without this check the test could go on
    // with some other printer and compare against the wrong starting point.
    QCOMPARE(volmar::CurrentPrinter().printerName(), queue);
    const bool refusedPath = choice.endsWith(QLatin1String(".pdf"));
    // This folder does not exist, so "fehlt/auftrag.pdf" below m_dir cannot be written, and the
    // refusal has to name the folder.
    const QString missingFolder = m_dir.filePath(QStringLiteral("fehlt"));
    bool picked = false;
    bool pickedPdf = false;
    bool stayedOpen = false;
    std::shared_ptr<volmar::testing::SeenBox> refusal;
    OnSetupDialog([&](QPrintDialog* dialog) {
        picked = PickInSetupDialog(dialog, refusedPath ? QString() : choice);
        // Read before the dialog is cancelled, since cancelling puts the earlier choice back.
        pickedPdf = dialog->printer()->outputFormat() == QPrinter::PdfFormat;
        if (refusedPath) {
            if (auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename")))
                file->setText(m_dir.filePath(choice));
            // Armed before the click: the warning is modal and opens within ok->click(), which
            // returns only once the box has been answered.
            refusal = volmar::testing::AnswerNextBox();

            if (QPushButton* ok = DialogButton(dialog, QDialogButtonBox::Ok))
                ok->click();
            // Taken between the refused OK and the Escape key, the only moment that shows whether
            // the refusal left the dialog open.
            stayedOpen = dialog->isVisible();
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else if (QPushButton* cancel = DialogButton(dialog, QDialogButtonBox::Cancel)) {
            cancel->click();
        }
        // If none of the above closed the dialog, it is closed here; otherwise
        // RunPrinterSetupDialog() would not return and the test would hang instead of failing.
        if (dialog->isVisible())
            dialog->reject();
    });
    QVERIFY(!volmar::RunPrinterSetupDialog());
    QVERIFY(picked);
    // While it is open the dialog has already changed the printer.
    QCOMPARE(pickedPdf, choice != QLatin1String(TestCupsServer::LetterQueue));
    if (refusedPath) {
        // Only the refused row sets `refusal`, and the box's icon and text mean something only
        // once it was seen, so this is checked first.
        QVERIFY(refusal && refusal->Seen);
        QVERIFY(stayedOpen);
        QCOMPARE(refusal->Icon, QMessageBox::Warning);
        QVERIFY2(refusal->Text.contains(missingFolder), qPrintable(refusal->Text));
        QVERIFY2(refusal->Text.contains(QStringLiteral("gibt es nicht")), qPrintable(refusal->Text));
        // The message must give the real reason, a missing folder, and not speak of write
        // protection.
        QVERIFY2(!refusal->Text.contains(QStringLiteral("schreibgesch\u00FCtzt")), qPrintable(refusal->Text));
    }

    // The printer chosen before is still the current one, and the next job
    // goes there.
    QPrinter& printer = volmar::CurrentPrinter();
    QCOMPARE(printer.outputFormat(), QPrinter::NativeFormat);
    QCOMPARE(printer.printerName(), queue);
    QVERIFY(printer.outputFileName().isEmpty());
    const int onQueue = m_cups->JobsOn(queue);
    const int onLetter = m_cups->JobsOn(QString::fromLatin1(TestCupsServer::LetterQueue));
    // A negative count must not pass as a number of jobs: with -1 before and 0 after, the check
    // for one more job would succeed although nothing was printed.
    QVERIFY(onQueue >= 0 && onLetter >= 0);
    volmar::testing::PrintNumberedLines(printer, jobTitle(QStringLiteral("nach-abbruch")), 3);
    QCOMPARE(m_cups->JobsOn(queue), onQueue + 1);
    QCOMPARE(m_cups->JobsOn(QString::fromLatin1(TestCupsServer::LetterQueue)), onLetter);
    // Waits for the job's output before the server is stopped, then deletes it.
    QFile::remove(TestCupsServer::WaitForOutput(jobTitle(QStringLiteral("nach-abbruch"))));
    m_cups->Stop();
}

void TestPrinterSetup::cancelledSetupKeepsPdfFile()
{
    if (const QString reason = startCups(); !reason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no CUPS server of the test's own: ") + reason));
    // The user prints into a PDF file, picks a queue in the set-up and
    // cancels it.
    const QString pdf = m_dir.filePath(QStringLiteral("gewaehlt.pdf"));
    volmar::testing::PrintToPdfFile(pdf);
    bool picked = false;
    bool pickedQueue = false;
    OnSetupDialog([&](QPrintDialog* dialog) {
        picked = PickInSetupDialog(dialog, QString::fromLatin1(TestCupsServer::Queue));
        // Shows that the pick had really moved the printer off the PDF file. Otherwise the checks
        // below would also pass if the dialog had ignored the pick.
        pickedQueue = dialog->printer()->outputFormat() == QPrinter::NativeFormat;
        if (QPushButton* cancel = DialogButton(dialog, QDialogButtonBox::Cancel))
            cancel->click();
        if (dialog->isVisible())
            dialog->reject();
    });
    QVERIFY(!volmar::RunPrinterSetupDialog());
    QVERIFY(picked);
    QVERIFY(pickedQueue);
    QPrinter& printer = volmar::CurrentPrinter();
    QCOMPARE(printer.outputFormat(), QPrinter::PdfFormat);
    QCOMPARE(printer.outputFileName(), pdf);
    const int onQueue = m_cups->JobsOn(QString::fromLatin1(TestCupsServer::Queue));
    volmar::testing::PrintNumberedLines(printer, jobTitle(QStringLiteral("datei")), 2);
    // simplified() turns line breaks and runs of spaces into single spaces, so the two printed
    // lines read "Zeile 1 Zeile 2". Any further line in the file would fail the comparison.
    QCOMPARE(volmar::testing::PdfText(pdf).simplified(), QStringLiteral("Zeile 1 Zeile 2"));
    QCOMPARE(m_cups->JobsOn(QString::fromLatin1(TestCupsServer::Queue)), onQueue);
    m_cups->Stop();
}

void TestPrinterSetup::acceptedSetupChoosesQueueAndItsPaper()
{
    if (const QString reason = startCups(); !reason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no CUPS server of the test's own: ") + reason));
    UseQueue(QString::fromLatin1(TestCupsServer::Queue));
    bool picked = false;
    OnSetupDialog([&](QPrintDialog* dialog) {
        picked = PickInSetupDialog(dialog, QString::fromLatin1(TestCupsServer::LetterQueue));
        if (QPushButton* ok = DialogButton(dialog, QDialogButtonBox::Ok))
            ok->click();
        // A dialog that OK did not close is rejected, which makes the run return false and the
        // test fail rather than hang.
        if (dialog->isVisible())
            dialog->reject();
    });
    QVERIFY(volmar::RunPrinterSetupDialog());
    QVERIFY(picked);
    QPrinter& printer = volmar::CurrentPrinter();
    QCOMPARE(printer.printerName(), QString::fromLatin1(TestCupsServer::LetterQueue));
    QCOMPARE(printer.pageLayout().pageSize().id(), QPageSize::Letter);
    // Counted before printing: only when exactly one document has been added is the last one in
    // the list surely this job.
    const qsizetype jobsBefore = m_cups->SpooledDocuments().size();
    const int onLetter = m_cups->JobsOn(QString::fromLatin1(TestCupsServer::LetterQueue));
    volmar::testing::PrintNumberedLines(printer, jobTitle(QStringLiteral("letter")), 3);
    QCOMPARE(m_cups->JobsOn(QString::fromLatin1(TestCupsServer::LetterQueue)), onLetter + 1);
    const QStringList spooled = m_cups->SpooledDocuments();
    QCOMPARE(spooled.size(), jobsBefore + 1);
    const volmar::testing::PdfInfo job = ReadPdfInfo(spooled.last());
    // PDF sizes are in points, 72 to the inch: Letter is 8.5 by 11 inches, so 8.5 * 72 = 612 and
    // 11 * 72 = 792.
    QCOMPARE(qRound(job.Width), 612);
    QCOMPARE(qRound(job.Height), 792);
    QFile::remove(TestCupsServer::WaitForOutput(jobTitle(QStringLiteral("letter"))));

    // Letter came with the queue; the user chose no paper. Back on the A4
    // queue, jobs are A4 again.
    UseQueue(QString::fromLatin1(TestCupsServer::Queue));
    volmar::testing::PrintNumberedLines(printer, jobTitle(QStringLiteral("wieder-a4")), 3);
    const volmar::testing::PdfInfo again = ReadPdfInfo(m_cups->SpooledDocuments().constLast());
    // A4 is 210 by 297 mm, which is 595.28 by 841.89 points and rounds to 595 by 842.
    QCOMPARE(qRound(again.Width), 595);
    QCOMPARE(qRound(again.Height), 842);
    QFile::remove(TestCupsServer::WaitForOutput(jobTitle(QStringLiteral("wieder-a4"))));
    m_cups->Stop();
}

void TestPrinterSetup::paperChosenInSetupIsKept()
{
    if (const QString reason = startCups(); !reason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no CUPS server of the test's own: ") + reason));
    const QString queue = QString::fromLatin1(TestCupsServer::Queue);
    UseQueue(queue);
    // On the A4 queue the user chooses Letter paper in the properties.
    bool chosen = false;
    // Starts as a size the test does not expect, so a step that never ran fails the comparison
    // with A4.
    QPageSize::PageSizeId shown = QPageSize::Custom;
    OnSetupDialog([&](QPrintDialog* dialog) {
        shown = dialog->printer()->pageLayout().pageSize().id();
        OnPropertiesDialog([&](QDialog* sheet) {
            if (auto* paper = sheet->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"))) {
                // findText() gives -1 when the entry is missing. Setting that index selects
                // nothing, and `chosen` stays false, so the test fails on that and not on a later
                // paper size.
                const int letter = paper->findText(QStringLiteral("US Letter"));
                paper->setCurrentIndex(letter);
                chosen = letter >= 0;
            }
            if (auto* buttons = sheet->findChild<QDialogButtonBox*>())
                buttons->button(QDialogButtonBox::Ok)->click();
            if (sheet->isVisible())
                sheet->reject();
        });
        // The sheet's step is already queued at this point; the click opens the sheet, and OK is
        // pressed on the set-up dialog only after the sheet has closed.
        if (auto* properties = dialog->findChild<QPushButton*>(QStringLiteral("properties")))
            properties->click();
        if (QPushButton* ok = DialogButton(dialog, QDialogButtonBox::Ok))
            ok->click();
        if (dialog->isVisible())
            dialog->reject();
    });
    QVERIFY(volmar::RunPrinterSetupDialog());
    QCOMPARE(shown, QPageSize::A4);
    QVERIFY(chosen);
    QPrinter& printer = volmar::CurrentPrinter();
    QCOMPARE(printer.printerName(), queue);
    QCOMPARE(printer.pageLayout().pageSize().id(), QPageSize::Letter);

    // A cancelled set-up afterwards keeps that choice.
    OnSetupDialog([](QPrintDialog* dialog) { dialog->reject(); });
    QVERIFY(!volmar::RunPrinterSetupDialog());
    QCOMPARE(printer.pageLayout().pageSize().id(), QPageSize::Letter);

    // The job is laid out on Letter and asks the queue for Letter paper.
    volmar::testing::PrintNumberedLines(printer, jobTitle(QStringLiteral("gewaehlt")), 3);
    // For an empty list the index is -1, and value() then returns an empty string where last()
    // would fail an assertion.
    const QString document = m_cups->SpooledDocuments().value(m_cups->SpooledDocuments().size() - 1);
    const volmar::testing::PdfInfo job = ReadPdfInfo(document);
    QCOMPARE(qRound(job.Width), 612);
    QCOMPARE(qRound(job.Height), 792);
    // The job's attributes, as the server keeps them beside the document.
    QFile control(QFileInfo(document).path() + QStringLiteral("/c") + QFileInfo(document).fileName().mid(1, 5));
    // The control file's name comes from the document's: for "d00012-001", mid(1, 5) gives "00012"
    // and so "c00012" in the same folder. The server may write it later than the document, hence
    // the wait of up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(control.exists(), 30000);
    QVERIFY(control.open(QIODevice::ReadOnly));
    const QByteArray attributes = control.readAll();
    QVERIFY(attributes.contains("media"));
    // The attributes are searched as raw bytes. The paper may appear under its PPD name "Letter"
    // or under a standard media name that starts with "na_letter".
    QVERIFY2(attributes.contains("Letter") || attributes.contains("na_letter"), "the job does not ask for Letter paper");
    QFile::remove(TestCupsServer::WaitForOutput(jobTitle(QStringLiteral("gewaehlt"))));
    m_cups->Stop();
}

namespace {

// What the set-up dialog shows of the printer's choice.
struct ShownChoice {
    QString Printer;
    QString File;
    bool FileEnabled = false;
    // Zero is never expected by the test, so a dialog without the copies field shows up as a
    // difference.
    int Copies = 0;
    QPageSize::PageSizeId Paper = QPageSize::Custom;
};

// Opens the set-up dialog, picks `queue` (the PDF file `pdf` where it is
// empty) and `copies`, and accepts. Call it through VOLMAR_CHECK.
void ChooseInSetup(const QString& queue, const QString& pdf, int copies)
{
    bool picked = false;
    OnSetupDialog([&](QPrintDialog* dialog) {
        picked = PickInSetupDialog(dialog, queue);
        // The path is typed after the PDF entry has been picked, because the file name field
        // belongs to that entry and is disabled while a queue is selected.
        if (queue.isEmpty())
            if (auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename")))
                file->setText(pdf);
        if (auto* count = dialog->findChild<QSpinBox*>(QStringLiteral("copies")))
            count->setValue(copies);
        DialogButton(dialog, QDialogButtonBox::Ok)->click();
        if (dialog->isVisible())
            dialog->reject();
    });
    // A failing QVERIFY returns from this helper only, not from the test that called it, which is
    // why the call has to be wrapped.
    QVERIFY(volmar::RunPrinterSetupDialog());
    QVERIFY(picked);
}

// Call it while the dialog is open. Printer, file and copies are read from the widgets, as the
// user sees them; the paper is chosen in the separate properties sheet, so it is taken from the
// dialog's printer.
ShownChoice ShownIn(QPrintDialog* dialog)
{
    ShownChoice shown;
    if (auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers")))
        shown.Printer = printers->currentText();
    if (auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"))) {
        shown.File = file->text();
        shown.FileEnabled = file->isEnabled();
    }
    if (auto* copies = dialog->findChild<QSpinBox*>(QStringLiteral("copies")))
        shown.Copies = copies->value();
    shown.Paper = dialog->printer()->pageLayout().pageSize().id();
    return shown;
}

}  // namespace

void TestPrinterSetup::reopenedSetupShowsTheChoice_data()
{
    QTest::addColumn<QString>("queue"); // empty: a PDF file
    QTest::newRow("PDF file") << QString();
    QTest::newRow("another queue") << QString::fromLatin1(TestCupsServer::LetterQueue);
}

void TestPrinterSetup::reopenedSetupShowsTheChoice()
{
    QFETCH(QString, queue);
    if (const QString reason = startCups(); !reason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no CUPS server of the test's own: ") + reason));
    UseQueue(QString::fromLatin1(TestCupsServer::Queue));
    const QString pdf = m_dir.filePath(QStringLiteral("bestellung.pdf"));
    // Starts without the file, so that the text read from it at the end was printed by this test.
    QFile::remove(pdf);
    // The user chooses the queue or the PDF file, two copies, and accepts.
    VOLMAR_CHECK(ChooseInSetup(queue, pdf, 2));
    // Noted after the first accept: the reopened dialog has to show whatever paper that choice
    // brought with it.
    const QPageSize::PageSizeId paper = volmar::CurrentPrinter().pageLayout().pageSize().id();

    // Reopened, the dialog shows that choice, and accepting it unchanged
    // keeps it.
    ShownChoice shown;
    OnSetupDialog([&](QPrintDialog* dialog) {
        shown = ShownIn(dialog);
        DialogButton(dialog, QDialogButtonBox::Ok)->click();
        if (dialog->isVisible())
            dialog->reject();
    });
    QVERIFY(volmar::RunPrinterSetupDialog());
    if (queue.isEmpty()) {
        QVERIFY2(shown.Printer.contains(QLatin1String("PDF-Datei")), qPrintable(shown.Printer));
        QCOMPARE(shown.File, pdf);
        QVERIFY(shown.FileEnabled);
    } else {
        QCOMPARE(shown.Printer, queue);
        QVERIFY(!shown.FileEnabled);
    }
    QCOMPARE(shown.Copies, 2);
    QCOMPARE(shown.Paper, paper);
    QPrinter& printer = volmar::CurrentPrinter();
    QCOMPARE(printer.copyCount(), 2);
    // Puts the shared printer back to one copy, so that the two copies do not carry over to the
    // job below or to later tests.
    printer.setCopyCount(1);
    QCOMPARE(printer.outputFileName(), queue.isEmpty() ? pdf : QString());
    if (!queue.isEmpty())
        QCOMPARE(printer.printerName(), queue);

    // Reopened and cancelled, the choice stays too; the next sheet goes to
    // the file or the queue chosen.
    OnSetupDialog([](QPrintDialog* dialog) { dialog->reject(); });
    QVERIFY(!volmar::RunPrinterSetupDialog());
    QCOMPARE(printer.outputFileName(), queue.isEmpty() ? pdf : QString());
    // In the PDF row the A4 queue is watched instead, the one the printer was on before: its count
    // must stay as it is, while a chosen queue must gain exactly one job.
    const QString onQueue = queue.isEmpty() ? QString::fromLatin1(TestCupsServer::Queue) : queue;
    const int jobs = m_cups->JobsOn(onQueue);
    volmar::testing::PrintNumberedLines(printer, jobTitle(QStringLiteral("wieder")), 2);
    if (queue.isEmpty()) {
        QCOMPARE(volmar::testing::PdfText(pdf).simplified(), QStringLiteral("Zeile 1 Zeile 2"));
        QCOMPARE(m_cups->JobsOn(onQueue), jobs);
    } else {
        QCOMPARE(m_cups->JobsOn(onQueue), jobs + 1);
        QFile::remove(TestCupsServer::WaitForOutput(jobTitle(QStringLiteral("wieder"))));
    }
    m_cups->Stop();
}

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file; its
// meta-object is how Qt Test finds the private slots to run.
VOLMAR_TEST_MAIN(TestPrinterSetup)

#include "test_printer_setup.moc"
