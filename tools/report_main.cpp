// volmar-report: the drive tables, or the tree of one drive or directory, as
// text on standard output, or the tree as an export file. Needs no display.
//
//   volmar-report                                   the three drive tables
//   volmar-report --tree ZIEL [--depth N] [--figures] [--select PFAD]
//   volmar-report --tree ZIEL --export DATEI        the tree for other programs
//
// Exit codes: 0 done, 1 the export could not be written or a directory could
// not be read whole (named on standard error), 2 a bad call or a target that
// cannot be read.

#include <iostream>
#include <string>
#include <vector>

#include "app/child_process.h"
#include "drives/drive_tables.h"
#include "drives/inventory.h"
#include "tools/drive_report.h"
#include "tools/report_options.h"
#include "tools/tree_export.h"
#include "tools/tree_report.h"

namespace {

int RunReport(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const volmar::ReportCall call = volmar::ParseReportCall(args);
    switch (call.action) {
    case volmar::ReportAction::Help:
        std::cout << volmar::ReportHelpText;
        return 0;
    case volmar::ReportAction::Version:
        std::cout << volmar::ReportVersionText;
        return 0;
    case volmar::ReportAction::Invalid:
        std::cerr << "volmar-report: " << call.error << " (Hilfe: volmar-report --help)\n";
        return volmar::ExitBadCall;
    case volmar::ReportAction::DriveTables:
        volmar::BuildDriveInventory();
        volmar::BuildDriveTables();
        volmar::PrintDriveTables(std::cout, volmar::TheDriveTables());
        return 0;
    case volmar::ReportAction::Tree:
        return volmar::RunTreeReport(call.tree, std::cout, std::cerr);
    case volmar::ReportAction::Export:
        return volmar::RunTreeExport(call.tree.target, call.exportFile, std::cerr);
    }
    return volmar::ExitBadCall;
}

}  // namespace

// The work runs in a child process, so that the caller gets the exit status
// as soon as the output is written, even while a thread hangs on a drive
// that never answers.
int main(int argc, char** argv)
{
    return volmar::RunInChildProcess([&] { return RunReport(argc, argv); });
}
