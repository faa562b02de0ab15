// volmar-report: the drive tables, or the tree of one drive or directory, as
// text on standard output, or the tree as an export file. Needs no display.
//
//   volmar-report                                   the three drive tables
//   volmar-report --tree ZIEL [--depth N] [--figures] [--select PFAD]
//   volmar-report --tree ZIEL --export DATEI        the tree for other programs
//   volmar-report [-a] [-d N] [-h] ... ZIEL         the du-like listing
//   volmar-report -o DATEI ZIEL, -f DATEI            export and saved scan, as ncdu
//
// Exit codes: 0 done, 1 the output or the export could not be written whole
// or a directory could not be read whole (named on standard error), 2 a bad
// call or a target that cannot be read.

#include <unistd.h>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/checked_output.h"
#include "base/child_process.h"
#include "base/open_file_limit.h"
#include "base/system_error.h"
#include "drives/drive_services.h"
#include "drives/drive_tables.h"
#include "drives/inventory.h"
#include "report/compare_run.h"
#include "report/drive_report.h"
#include "report/du_listing.h"
#include "report/export_run.h"
#include "report/report_options.h"
#include "report/tree_report.h"
#include "report/treemap_run.h"
#include "saved/tree_compare.h"

namespace {

int PrintDrives(std::ostream& out)
{
    volmar::BuildDriveInventory();
    volmar::BuildDriveTables();
    volmar::PrintDriveTables(out, volmar::TheDriveTables());
    volmar::PrintMountTable(out, volmar::DriveMountRows(volmar::TheDriveInventory(), volmar::SystemDriveServices()));
    return 0;
}

int Run(const volmar::ReportCall& call, std::ostream& out)
{
    switch (call.Action) {
    case volmar::ReportAction::Help:
        out << volmar::ReportHelpText();
        return 0;
    case volmar::ReportAction::Version:
        out << volmar::ReportVersionText();
        return 0;
    case volmar::ReportAction::Invalid:
        std::cerr << "volmar-report: " << call.Error << " (Hilfe: volmar-report --help)\n";
        return volmar::ExitBadCall;
    case volmar::ReportAction::DriveTables:
        return PrintDrives(out);
    case volmar::ReportAction::Tree:
        return volmar::RunTreeReport(call.Tree, out, std::cerr);
    case volmar::ReportAction::Listing:
        return volmar::RunDuListing(call.Listing, out, std::cerr);
    case volmar::ReportAction::Compare:
        return volmar::RunCompare(call.CompareOld, call.CompareNew, {call.Top, call.Format, call.MinChange}, out,
                                  std::cerr);
    case volmar::ReportAction::Treemap:
        return volmar::RunTreemap(call.Tree.Target, call.TreemapFile,
                                  call.CompareOld.empty() ? std::nullopt : std::optional<std::string>(call.CompareOld),
                                  std::cerr);
    case volmar::ReportAction::Export:
        return volmar::RunTreeExport(call.Tree.Target, call.ExportFile, call.Compress, std::cerr);
    }
    return volmar::ExitBadCall;
}

int RunReport(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Standard output goes through a buffer that keeps the first failed
    // write: a full disk must end the program with an error, not exit 0.
    volmar::CheckedOutput output(STDOUT_FILENO);
    std::ostream out(&output);
    const int code = Run(volmar::ParseReportCall(args), out);
    if (!output.Finish()) {
        std::cerr << "volmar-report: Ausgabe auf die Standardausgabe nicht vollständig geschrieben: "
                  << volmar::SystemErrorText(output.Error()) << '\n';
        return code == volmar::ExitBadCall ? code : volmar::ExitOutputFailed;
    }
    return code;
}

}  // namespace

// The work runs in a child process, so that the caller gets the exit status
// as soon as the output is written, even while a thread hangs on a drive
// that never answers.
int main(int argc, char** argv)
{
    // A scan, an export and a compare hold descriptors of many directories
    // at once.
    volmar::RaiseOpenFileLimit();
    return volmar::RunInChildProcess([&] { return RunReport(argc, argv); });
}
