#include "platform/printer_setup.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinterInfo>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>

#include "platform/message_boxes.h"
#include "platform/printing.h"

namespace volmar {

namespace {

QPrinter* g_currentPrinter = nullptr;
// Whether the user chose the current printer's paper in the set-up dialog.
bool g_paperChosen = false;

void DeleteCurrentPrinter()
{
    delete g_currentPrinter;
    g_currentPrinter = nullptr;
}

// The key under which the toolkit's CUPS print engine keeps the options of
// the printer set-up dialog's properties page (name, value, name, ...).
constexpr auto CupsOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// The printer set-up dialog: the toolkit's print dialog, whose accept button
// says that it only chooses the printer, and which names a missing folder of
// the PDF file instead of calling the file write-protected.
class PrinterSetupDialog final : public QPrintDialog {
public:
    PrinterSetupDialog(QPrinter* printer, QWidget* parent) : QPrintDialog(printer, parent)
    {
        setObjectName(QStringLiteral("PrinterSetupDialog1"));
        setWindowTitle(QStringLiteral("Druckereinrichtung"));
        auto* buttons = findChild<QDialogButtonBox*>();
        if (!buttons)
            return;
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("\u00DC&bernehmen"));
        // The toolkit checks the dialog's fields before it accepts, and calls
        // a missing folder write-protected; the folder is looked at first.
        if (metaObject()->indexOfMethod("_q_checkFields()") < 0)
            return;
        disconnect(buttons, &QDialogButtonBox::accepted, this, nullptr);
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            if (!RefusesPdfFolder())
                QMetaObject::invokeMethod(this, "_q_checkFields");
        });
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QPrintDialog::showEvent(event);
        ShowPdfChoice();
    }

private:
    // The toolkit's dialog opens on a queue even when the printer writes a
    // PDF file (as the dialog leaves it: a file name on the native format,
    // or the PDF writer), with the file's path greyed out; accepted so, the
    // next job would go to that queue. Where the printer writes a file, the
    // file entry is picked, the file named again, and what picking it reset
    // (paper, copies) put back.
    void ShowPdfChoice()
    {
        QPrinter* current = printer();
        if (current->outputFileName().isEmpty())
            return;
        auto* printers = findChild<QComboBox*>(QStringLiteral("printers"));
        auto* file = findChild<QLineEdit*>(QStringLiteral("filename"));
        if (!printers || !file || printers->count() == 0)
            return;
        // The file entry comes last, after the queues and a separator.
        const int fileEntry = printers->count() - 1;
        if (QPrinterInfo::availablePrinterNames().contains(printers->itemText(fileEntry)))
            return;
        const detail::PrinterSettings before = detail::SaveSettings(*current);
        if (printers->currentIndex() != fileEntry)
            printers->setCurrentIndex(fileEntry);
        detail::RestoreSettings(*current, before);
        file->setText(QDir::toNativeSeparators(before.OutputFileName));
        if (auto* copies = findChild<QSpinBox*>(QStringLiteral("copies")))
            copies->setValue(before.CopyCount);
    }

    // With PDF output chosen, a file in a folder that does not exist cannot
    // be written; says so and keeps the dialog open.
    bool RefusesPdfFolder()
    {
        if (printer()->outputFormat() != QPrinter::PdfFormat)
            return false;
        const auto* edit = findChild<QLineEdit*>(QStringLiteral("filename"));
        if (!edit || !edit->isEnabled() || edit->text().trimmed().isEmpty())
            return false;
        const QFileInfo file(QDir::cleanPath(edit->text().trimmed()));
        const QString folder = QDir::toNativeSeparators(file.absolutePath());
        const QFileInfo folderInfo(file.absolutePath());
        QString message;
        if (!folderInfo.exists())
            message = QStringLiteral("Den Ordner \u00BB%1\u00AB gibt es nicht. Bitte w\u00E4hlen Sie einen "
                                     "vorhandenen Ordner f\u00FCr die PDF-Datei.")
                          .arg(folder);
        else if (!folderInfo.isDir())
            message = QStringLiteral("\u00BB%1\u00AB ist kein Ordner. Bitte w\u00E4hlen Sie einen vorhandenen "
                                     "Ordner f\u00FCr die PDF-Datei.")
                          .arg(folder);
        if (message.isEmpty())
            return false;
        ShowWarning(message, this);
        return true;
    }
};

}  // namespace

QPrinter& CurrentPrinter()
{
    if (!g_currentPrinter) {
        // The system's default printer; without one Qt makes this a PDF
        // writer with no file name, which the channel refuses.
        g_currentPrinter = new QPrinter(QPrinter::HighResolution);
        g_paperChosen = false;
        detail::FollowQueuePaper(*g_currentPrinter);
        if (QCoreApplication::instance())
            qAddPostRoutine(DeleteCurrentPrinter);
    }
    return *g_currentPrinter;
}

bool RunPrinterSetupDialog(QWidget* parent)
{
    QPrinter& printer = CurrentPrinter();
    // The dialog shows the paper a job would be printed on.
    detail::FollowQueuePaper(printer);
    const detail::PrinterSettings before = detail::SaveSettings(printer);
    PrinterSetupDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) {
        // The dialog changes the printer while the user picks; a cancelled
        // dialog chooses nothing.
        detail::RestoreSettings(printer, before);
        return false;
    }
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        const QPageSize paper = printer.pageLayout().pageSize();
        const QPageSize queuePaper = detail::QueueDefaultPaper(printer.printerName());
        const bool paperChanged = !paper.isEquivalentTo(before.PageLayout.pageSize());
        const bool queueChanged = before.Format != QPrinter::NativeFormat || printer.printerName() != before.PrinterName;
        // The dialog itself puts a newly picked queue's paper in. A paper
        // choice belongs to the queue it was made for: another queue picked
        // without choosing paper prints on that queue's own paper.
        if (queuePaper.isValid() && paper.isEquivalentTo(queuePaper))
            g_paperChosen = false;
        else if (paperChanged)
            g_paperChosen = true;
        else if (queueChanged)
            g_paperChosen = false;
        detail::FollowQueuePaper(printer);
    }
    return true;
}

namespace detail {

QStringList CupsOptionPairs(QPrinter& printer)
{
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return {};
    QPrintEngine* engine = printer.printEngine();
    return engine ? engine->property(CupsOptionsKey).toStringList() : QStringList();
}

PrinterSettings SaveSettings(QPrinter& printer)
{
    PrinterSettings s;
    s.Format = printer.outputFormat();
    s.PrinterName = printer.printerName();
    s.OutputFileName = printer.outputFileName();
    s.PageLayout = printer.pageLayout();
    s.CopyCount = printer.copyCount();
    s.CollateCopies = printer.collateCopies();
    s.Duplex = printer.duplex();
    s.ColorMode = printer.colorMode();
    s.PrintRange = printer.printRange();
    s.FromPage = printer.fromPage();
    s.ToPage = printer.toPage();
    s.PageOrder = printer.pageOrder();
    s.PropertiesOptions = CupsOptionPairs(printer);
    return s;
}

void RestoreSettings(QPrinter& printer, const PrinterSettings& s)
{
    if (s.Format == QPrinter::NativeFormat) {
        printer.setOutputFileName(QString());
        printer.setOutputFormat(QPrinter::NativeFormat);
        if (!s.PrinterName.isEmpty())
            printer.setPrinterName(s.PrinterName);
    } else {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(s.OutputFileName);
        // setOutputFileName() switches to a queue for a name not ending in .pdf.
        printer.setOutputFormat(QPrinter::PdfFormat);
    }
    printer.setPageLayout(s.PageLayout);
    printer.setCopyCount(s.CopyCount);
    printer.setCollateCopies(s.CollateCopies);
    printer.setDuplex(s.Duplex);
    printer.setColorMode(s.ColorMode);
    printer.setPrintRange(s.PrintRange);
    if (s.FromPage <= s.ToPage)
        printer.setFromTo(s.FromPage, s.ToPage);
    printer.setPageOrder(s.PageOrder);
    if (printer.outputFormat() == QPrinter::NativeFormat)
        if (QPrintEngine* engine = printer.printEngine())
            engine->setProperty(CupsOptionsKey, s.PropertiesOptions);
}

QPageSize QueueDefaultPaper(const QString& queue)
{
    if (queue.isEmpty())
        return {};
    const QPrinterInfo info = QPrinterInfo::printerInfo(queue);
    return info.isNull() ? QPageSize() : info.defaultPageSize();
}

bool PaperChosenByUser(const QPrinter& printer)
{
    return &printer == g_currentPrinter && g_paperChosen;
}

void FollowQueuePaper(QPrinter& printer)
{
    if (printer.outputFormat() != QPrinter::NativeFormat || PaperChosenByUser(printer))
        return;
    const QPageSize paper = QueueDefaultPaper(printer.printerName());
    if (paper.isValid() && !paper.isEquivalentTo(printer.pageLayout().pageSize()))
        printer.setPageSize(paper);
}

}  // namespace detail

}  // namespace volmar
