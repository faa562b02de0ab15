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
