// The program's current printer and the text printer channel: plain text
// lines printed in a fixed-pitch font from the top-left corner of the
// printable area, its size chosen so that 100 columns fit the page's
// printable width (A4 and Letter alike). A TAB advances to the next multiple of eight character
// widths, a line wider than the page continues on the next printed line, and
// a new page begins when the next line would pass the bottom.
#pragma once

#include <memory>
#include <stdexcept>

#include <QString>

class QPrinter;
class QPainter;
class QWidget;

namespace volmar {

// Raised when a print job cannot start, fails, or does not reach the printer
// (the queue refuses it, the CUPS server is not running). It escapes the
// handler and ends in the standard error box.
class PrinterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program-wide current printer: the system's default printer at start,
// or the one last chosen in the printer set-up dialog.
QPrinter& CurrentPrinter();

// The printer set-up dialog on the current printer. It also offers printing
// into a PDF file. The printer, its output file and its paper change only
// when the user accepts it (returns true); cancel and Esc leave them as they
// were. Until the user chooses a paper there, jobs on a queue are laid out on
// the queue's default paper.
bool RunPrinterSetupDialog(QWidget* parent = nullptr);

// One print job of plain text lines.
class TextPrinterChannel final {
public:
    // The channel prints on `printer` (the current printer by default).
    explicit TextPrinterChannel(QPrinter& printer = CurrentPrinter());
    ~TextPrinterChannel();
    TextPrinterChannel(const TextPrinterChannel&) = delete;
    TextPrinterChannel& operator=(const TextPrinterChannel&) = delete;

    // Starts the job. Throws PrinterError when no printer can be used (none
    // installed and no PDF file chosen, the CUPS server not running, or the
    // printer not available).
    void Open();
    // Prints one line; TAB stops, overlong lines and page breaks as above. A
    // line break inside `line` starts a new printed line.
    void WriteLine(const QString& line);
    // Ends the job; the pages go to the printer. Throws PrinterError when
    // the job does not reach it.
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace volmar
