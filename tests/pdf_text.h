// Printing into PDF files and reading them back with pdftotext from
// poppler-utils: the text as laid out, or every word with its box.
#pragma once

#include <QList>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include "platform/printing.h"

namespace volmar::testing {

// Points the program's current printer at the PDF file `pdf`, as a user
// does who chooses a PDF file in the printer set-up dialog; an empty name
// leaves a PDF writer without file, as Qt makes it when no printer exists.
inline void PrintToPdfFile(const QString& pdf)
{
    QPrinter& printer = CurrentPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
}

// Prints the lines "Zeile 1" to "Zeile `lines`" on `printer` as one job
// named `title`; a PrinterError escapes.
inline void PrintNumberedLines(QPrinter& printer, const QString& title, int lines)
{
    printer.setDocName(title);
    TextPrinterChannel channel(printer);
    channel.Open();
    for (int i = 1; i <= lines; ++i)
        channel.WriteLine(QStringLiteral("Zeile %1").arg(i));
    channel.Close();
}

// The text of `pdf`; with `layout` the words keep their places on the line
// (pdftotext -layout). Pages are separated by form feeds.
inline QString PdfText(const QString& pdf, bool layout = true)
{
    QProcess process;
    QStringList args;
    if (layout)
        args << QStringLiteral("-layout");
    args << pdf << QStringLiteral("-");
    process.start(QStringLiteral("pdftotext"), args);
    if (!process.waitForFinished(30000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// What pdfinfo tells of a PDF file: its pages and the size of its first
// page in points. Zero pages when it cannot be read.
struct PdfInfo {
    int Pages = 0;
    double Width = 0;
    double Height = 0;
};

inline PdfInfo ReadPdfInfo(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {pdf});
    PdfInfo info;
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return info;
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    static const QRegularExpression size(QStringLiteral("^Page size:\\s+([0-9.]+) x ([0-9.]+) pts"),
                                         QRegularExpression::MultilineOption);
    if (const auto m = pages.match(out); m.hasMatch())
        info.Pages = m.captured(1).toInt();
    if (const auto m = size.match(out); m.hasMatch()) {
        info.Width = m.captured(1).toDouble();
        info.Height = m.captured(2).toDouble();
    }
    return info;
}

// One word of a PDF and its box in points; pages count from 1.
struct PdfWord {
    int Page = 0;
    double XMin = 0;
    double YMin = 0;
    double XMax = 0;
    QString Text;
};

// The words of `pdf` in reading order (pdftotext -bbox).
inline QList<PdfWord> PdfWords(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!process.waitForFinished(30000))
        return {};
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression tag(QStringLiteral(
        "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    QList<PdfWord> words;
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(4);
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.append({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), text});
    }
    return words;
}

}  // namespace volmar::testing
