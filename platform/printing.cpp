#include "platform/printing.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QRectF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVector>

#include "platform/cups_queue.h"
#include "platform/message_boxes.h"
#include "platform/printer_setup.h"

namespace volmar {

namespace {

// A piece of a printed line: text drawn from horizontal position `X`.
struct Run {
    qreal X = 0;
    QString Text;
};

// The columns the printer font's size is chosen for: the order sheet's rows
// are 100 characters wide.
constexpr int PageColumns = 100;
// The font's size on a page wide enough for more; smaller pages get a
// smaller size, but none below the smallest that is still legible (on a
// narrower page lines continue on the next printed line).
constexpr qreal LargestPointSize = 10;
constexpr qreal SmallestPointSize = 6;

// What the user chose in the printer set-up dialog, as CUPS job options.
CupsOptions JobOptions(QPrinter& printer)
{
    CupsOptions options;
    const QStringList pairs = detail::CupsOptionPairs(printer);
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
        options.append({pairs[i].toUtf8(), pairs[i + 1].toUtf8()});
    auto set = [&options](const QByteArray& name, const QByteArray& value) {
        options.removeIf([&name](const auto& option) { return option.first == name; });
        options.append({name, value});
    };
    if (printer.copyCount() > 1) {
        set("copies", QByteArray::number(printer.copyCount()));
        set("collate", printer.collateCopies() ? "true" : "false");
    }
    switch (printer.duplex()) {
    case QPrinter::DuplexNone: set("sides", "one-sided"); break;
    case QPrinter::DuplexShortSide: set("sides", "two-sided-short-edge"); break;
    default: set("sides", "two-sided-long-edge"); break;
    }
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0)
        set("page-ranges", QByteArray::number(printer.fromPage()) + '-' + QByteArray::number(printer.toPage()));
    // Paper the user chose is asked for by its name; otherwise the queue
    // takes its own, which the job is laid out for. A custom size has no
    // name a queue is sure to know, so the queue fits the job to its paper.
    const QPageSize paper = printer.pageLayout().pageSize();
    if (detail::PaperChosenByUser(printer) && paper.id() != QPageSize::Custom && !paper.key().isEmpty())
        set("media", paper.key().toUtf8());
    return options;
}

}  // namespace

struct TextPrinterChannel::Impl {
    explicit Impl(QPrinter& p) : Printer(p) {}

    QPrinter& Printer;
    // The device the pages are painted on: the printer, or the spool file.
    QPrinter* Target = nullptr;
    // A job for a CUPS queue is painted into a PDF file first and handed to
    // the queue when the channel is closed, so that a queue that refuses
    // the job is noticed; the toolkit's own hand-over does not report it.
    std::unique_ptr<QTemporaryDir> SpoolDir;
    std::unique_ptr<QPrinter> Spool;
    QPainter Painter;
    bool Open = false;
    qreal PageWidth = 0;
    qreal PageHeight = 0;
    qreal LineHeight = 0;
    qreal Ascent = 0;
    qreal CharWidth = 0;
    qreal Y = 0;
    bool PageHasLines = false;

    void PrintLine(const QVector<Run>& runs)
    {
        if (PageHasLines && Y + LineHeight > PageHeight) {
            if (!Target->newPage())
                throw PrinterError("Der Drucker kann keine neue Seite beginnen.");
            Y = 0;
        }
        for (const Run& run : runs)
            Painter.drawText(QPointF(run.X, Y + Ascent), run.Text);
        Y += LineHeight;
        PageHasLines = true;
    }
};

TextPrinterChannel::TextPrinterChannel(QPrinter& printer) : m_impl(std::make_unique<Impl>(printer)) {}

TextPrinterChannel::~TextPrinterChannel()
{
    if (m_impl->Open)
        m_impl->Painter.end();
}

namespace {

// The fixed-pitch font the channel prints with, at its largest size.
QFont PrinterFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSizeF(LargestPointSize);
    return font;
}

// The printer font at the size that fits 100 columns into a printable width
// of `printableWidth` device pixels of `device`: 10 points where more fit,
// never below 6 points (lines wider than the page continue on the next
// printed line).
QFont PrinterFontFor(qreal printableWidth, QPaintDevice* device)
{
    QFont font = PrinterFont();
    const qreal cell = QFontMetricsF(font, device).horizontalAdvance(QLatin1Char(' '));
    if (cell <= 0 || printableWidth <= 0)
        return font;
    // The advance grows in proportion to the size; a step down afterwards
    // absorbs the rounding of the font's metrics.
    qreal size = std::clamp(LargestPointSize * printableWidth / (PageColumns * cell), SmallestPointSize,
                            LargestPointSize);
    for (;;) {
        font.setPointSizeF(size);
        const qreal width = QFontMetricsF(font, device).horizontalAdvance(QLatin1Char(' '));
        if (PageColumns * width <= printableWidth + 1e-6 || size <= SmallestPointSize)
            return font;
        size = std::max(SmallestPointSize, size - 0.05);
    }
}

// Why no job can start on `Printer`, in the words the error box shows.
void RefuseUnusablePrinter(const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()) {
        // Qt turns the printer into a PDF writer when it finds no printer:
        // either none is installed, or the CUPS server is not running.
        if (CupsAvailable() && !CupsServerReachable())
            throw PrinterError(std::string(CupsNotRunningText)
                               + " Starten Sie den Druckdienst oder wählen Sie eine PDF-Datei in der "
                                 "Druckereinrichtung.");
        throw PrinterError("Es ist kein Drucker installiert. Wählen Sie einen Drucker "
                           "oder eine PDF-Datei in der Druckereinrichtung.");
    }
    if (printer.outputFormat() == QPrinter::NativeFormat && CupsAvailable() && !CupsServerReachable())
        throw PrinterError(std::string(CupsNotRunningText) + " Es wurde nichts gedruckt.");
    if (!printer.isValid())
        throw PrinterError("Der gewählte Drucker ist nicht verfügbar.");
}

}  // namespace

void TextPrinterChannel::Open()
{
    Impl& d = *m_impl;
    if (d.Open)
        return;
    RefuseUnusablePrinter(d.Printer);
    detail::FollowQueuePaper(d.Printer);
    QPrinter* target = &d.Printer;
    if (d.Printer.outputFormat() == QPrinter::NativeFormat && CupsAvailable()) {
        d.SpoolDir = std::make_unique<QTemporaryDir>();
        if (!d.SpoolDir->isValid())
            throw PrinterError("Der Druckauftrag kann nicht gestartet werden: kein Platz für die Druckdatei.");
        d.Spool = std::make_unique<QPrinter>(QPrinter::HighResolution);
        d.Spool->setOutputFormat(QPrinter::PdfFormat);
        d.Spool->setOutputFileName(d.SpoolDir->filePath(QStringLiteral("auftrag.pdf")));
        d.Spool->setPageLayout(d.Printer.pageLayout());
        target = d.Spool.get();
    }
    d.Target = target;
    if (!d.Painter.begin(target))
        throw PrinterError("Der Druckauftrag kann nicht gestartet werden.");
    d.Open = true;
    const QRectF page = target->pageRect(QPrinter::DevicePixel);
    d.Painter.setFont(PrinterFontFor(page.width(), d.Painter.device()));
    d.Painter.setPen(Qt::black);
    const QFontMetricsF metrics(d.Painter.font(), d.Painter.device());
    d.PageWidth = page.width();
    d.PageHeight = page.height();
    d.LineHeight = metrics.lineSpacing();
    d.Ascent = metrics.ascent();
    d.CharWidth = metrics.horizontalAdvance(QLatin1Char(' '));
    d.Y = 0;
    d.PageHasLines = false;
}

void TextPrinterChannel::WriteLine(const QString& text)
{
    Impl& d = *m_impl;
    if (!d.Open)
        throw PrinterError("Der Druckauftrag ist nicht geöffnet.");
    // A line break inside the text (pasted into a field, say) starts a new
    // printed line instead of landing on the paper as a stray glyph.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        for (const QString& part : text.split(lineBreak))
            WriteLine(part);
        return;
    }
    const QString& line = text;
    // Blanks at the end of a line print nothing; dropping them keeps a line
    // padded to a fixed width from spilling an empty line onto the next one.
    qsizetype length = line.size();
    while (length > 0 && (line[length - 1] == QLatin1Char(' ') || line[length - 1] == QLatin1Char('\t')))
        --length;
    const qreal tabStop = 8 * d.CharWidth;
    QVector<Run> runs;
    Run run;
    qreal x = 0;
    auto flushRun = [&] {
        if (!run.Text.isEmpty())
            runs.append(run);
        run = Run{};
        run.X = x;
    };
    auto newPrintedLine = [&] {
        flushRun();
        d.PrintLine(runs);
        runs.clear();
        x = 0;
        run.X = 0;
    };
    run.X = 0;
    for (qsizetype i = 0; i < length; ++i) {
        if (line[i] == QLatin1Char('\t')) {
            flushRun();
            x = (std::floor(x / tabStop + 1e-9) + 1) * tabStop;
            if (x >= d.PageWidth)
                newPrintedLine();
            run.X = x;
            continue;
        }
        QString glyph(line[i]);
        if (line[i].isHighSurrogate() && i + 1 < length && line[i + 1].isLowSurrogate())
            glyph += line[++i];
        // Every character of the fixed-pitch font is one cell wide.
        if (x > 0 && x + d.CharWidth > d.PageWidth + 1e-6)
            newPrintedLine();
        run.Text += glyph;
        x += d.CharWidth;
    }
    flushRun();
    d.PrintLine(runs);
}

void TextPrinterChannel::Close()
{
    Impl& d = *m_impl;
    if (!d.Open)
        return;
    d.Open = false;
    const QPrinter& target = d.Spool ? *d.Spool : d.Printer;
    if (!d.Painter.end() || target.printerState() == QPrinter::Error)
        throw PrinterError("Der Druckauftrag konnte nicht abgeschlossen werden.");
    if (d.Spool) {
        const QString title = d.Printer.docName().isEmpty() ? QString::fromLatin1(ApplicationTitle) : d.Printer.docName();
        SubmitCupsJob(d.Printer.printerName(), d.Spool->outputFileName(), title, JobOptions(d.Printer));
    }
}

}  // namespace volmar
