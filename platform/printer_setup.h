// What the printer set-up dialog may change on the current printer, and the
// paper a print job uses. The dialog works on the current printer itself, so
// what it changes while it is open is saved before and put back when the user
// cancels. A queue's jobs are laid out on the queue's default paper unless the
// user chose another paper in the set-up dialog.
#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QString>
#include <QStringList>

namespace volmar::detail {

// The settings of a printer that the set-up dialog can change.
struct PrinterSettings {
    QPrinter::OutputFormat Format = QPrinter::NativeFormat;
    QString PrinterName;
    QString OutputFileName;
    QPageLayout PageLayout;
    int CopyCount = 1;
    bool CollateCopies = true;
    QPrinter::DuplexMode Duplex = QPrinter::DuplexNone;
    QPrinter::ColorMode ColorMode = QPrinter::Color;
    QPrinter::PrintRange PrintRange = QPrinter::AllPages;
    int FromPage = 0;
    int ToPage = 0;
    QPrinter::PageOrder PageOrder = QPrinter::FirstPageFirst;
    // The job options of the dialog's properties page (name, value, ...).
    QStringList PropertiesOptions;
};

[[nodiscard]] PrinterSettings SaveSettings(QPrinter& printer);
// Puts `settings` back on `printer`: the queue or PDF file, then the paper
// and the job options.
void RestoreSettings(QPrinter& printer, const PrinterSettings& settings);

// The job options of the dialog's properties page as the toolkit's CUPS
// print engine keeps them (name, value, name, ...); empty for a PDF writer.
[[nodiscard]] QStringList CupsOptionPairs(QPrinter& printer);

// The paper `queue` holds by default (its destination options, then its
// PPD); invalid when the queue is unknown or names none.
[[nodiscard]] QPageSize QueueDefaultPaper(const QString& queue);

// Whether the user chose the paper of the current printer in the set-up
// dialog; until then its jobs use the queue's default paper.
[[nodiscard]] bool PaperChosenByUser(const QPrinter& printer);

// Gives a printer that prints on a queue the queue's default paper, unless
// the user chose its paper.
void FollowQueuePaper(QPrinter& printer);

}  // namespace volmar::detail
