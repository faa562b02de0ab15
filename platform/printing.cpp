#include "platform/printing.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRectF>
#include <QRegularExpression>
#include <QVector>

#include <cmath>

namespace volmar {

namespace {

QPrinter* g_currentPrinter = nullptr;

void DeleteCurrentPrinter()
{
    delete g_currentPrinter;
    g_currentPrinter = nullptr;
}

// A piece of a printed line: text drawn from horizontal position `x`.
struct Run {
    qreal x = 0;
    QString text;
};

}  // namespace

QPrinter& CurrentPrinter()
{
    if (!g_currentPrinter) {
        // The system's default printer; without one Qt makes this a PDF
        // writer with no file name, which Open() refuses.
        g_currentPrinter = new QPrinter(QPrinter::HighResolution);
        if (QCoreApplication::instance())
            qAddPostRoutine(DeleteCurrentPrinter);
    }
    return *g_currentPrinter;
}

bool RunPrinterSetupDialog(QWidget* parent)
{
    QPrintDialog dialog(&CurrentPrinter(), parent);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog1"));
    dialog.setWindowTitle(QStringLiteral("Druckereinrichtung"));
    return dialog.exec() == QDialog::Accepted;
}

void PrintToPdfFile(const QString& fileName)
{
    QPrinter& printer = CurrentPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
}

struct TextPrinterChannel::Impl {
    explicit Impl(QPrinter& p) : printer(p) {}

    QPrinter& printer;
    QPainter painter;
    bool open = false;
    qreal pageWidth = 0;
    qreal pageHeight = 0;
    qreal lineHeight = 0;
    qreal ascent = 0;
    qreal charWidth = 0;
    qreal y = 0;
    bool pageHasLines = false;

    void printLine(const QVector<Run>& runs)
    {
        if (pageHasLines && y + lineHeight > pageHeight) {
            if (!printer.newPage())
                throw PrinterError("Der Drucker kann keine neue Seite beginnen.");
            y = 0;
        }
        for (const Run& run : runs)
            painter.drawText(QPointF(run.x, y + ascent), run.text);
        y += lineHeight;
        pageHasLines = true;
    }
};

TextPrinterChannel::TextPrinterChannel(QPrinter& printer) : m_impl(std::make_unique<Impl>(printer)) {}

TextPrinterChannel::~TextPrinterChannel()
{
    if (m_impl->open)
        m_impl->painter.end();
}

QFont TextPrinterChannel::PrinterFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(10);
    return font;
}

void TextPrinterChannel::Open()
{
    Impl& d = *m_impl;
    if (d.open)
        return;
    if (d.printer.outputFormat() == QPrinter::PdfFormat && d.printer.outputFileName().isEmpty())
        throw PrinterError("Es ist kein Drucker installiert. Wählen Sie einen Drucker "
                           "oder eine PDF-Datei in der Druckereinrichtung.");
    if (!d.printer.isValid())
        throw PrinterError("Der gewählte Drucker ist nicht verfügbar.");
    if (!d.painter.begin(&d.printer))
        throw PrinterError("Der Druckauftrag kann nicht gestartet werden.");
    d.open = true;
    d.painter.setFont(PrinterFont());
    d.painter.setPen(Qt::black);
    const QFontMetricsF metrics(d.painter.font(), d.painter.device());
    const QRectF page = d.printer.pageRect(QPrinter::DevicePixel);
    d.pageWidth = page.width();
    d.pageHeight = page.height();
    d.lineHeight = metrics.lineSpacing();
    d.ascent = metrics.ascent();
    d.charWidth = metrics.horizontalAdvance(QLatin1Char(' '));
    d.y = 0;
    d.pageHasLines = false;
}

void TextPrinterChannel::WriteLine(const QString& text)
{
    Impl& d = *m_impl;
    if (!d.open)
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
    const qreal tabStop = 8 * d.charWidth;
    QVector<Run> runs;
    Run run;
    qreal x = 0;
    auto flushRun = [&] {
        if (!run.text.isEmpty())
            runs.append(run);
        run = Run{};
        run.x = x;
    };
    auto newPrintedLine = [&] {
        flushRun();
        d.printLine(runs);
        runs.clear();
        x = 0;
        run.x = 0;
    };
    run.x = 0;
    for (qsizetype i = 0; i < length; ++i) {
        if (line[i] == QLatin1Char('\t')) {
            flushRun();
            x = (std::floor(x / tabStop + 1e-9) + 1) * tabStop;
            if (x >= d.pageWidth)
                newPrintedLine();
            run.x = x;
            continue;
        }
        QString glyph(line[i]);
        if (line[i].isHighSurrogate() && i + 1 < length && line[i + 1].isLowSurrogate())
            glyph += line[++i];
        // Every character of the fixed-pitch font is one cell wide.
        if (x > 0 && x + d.charWidth > d.pageWidth + 1e-6)
            newPrintedLine();
        run.text += glyph;
        x += d.charWidth;
    }
    flushRun();
    d.printLine(runs);
}

void TextPrinterChannel::Close()
{
    Impl& d = *m_impl;
    if (!d.open)
        return;
    d.open = false;
    if (!d.painter.end() || d.printer.printerState() == QPrinter::Error)
        throw PrinterError("Der Druckauftrag konnte nicht abgeschlossen werden.");
}

bool TextPrinterChannel::IsOpen() const
{
    return m_impl->open;
}

int TextPrinterChannel::CharactersPerLine() const
{
    const Impl& d = *m_impl;
    if (!d.open || d.charWidth <= 0)
        return 0;
    return static_cast<int>(std::floor(d.pageWidth / d.charWidth + 1e-6));
}

}  // namespace volmar
