// `volmar-report --tree FILE` for a saved scan: the tree lines and figures
// of the file, printed exactly as `--tree` prints a scanned directory, and
// the refusal of a file that is no sound saved scan.
#pragma once

#include <ostream>

#include "report/tree_report.h"

namespace volmar {

// Runs the tree report on the saved scan `options.target` ("-": standard
// input). Exit code 0, or 2 with one German line on `err` naming the file
// and the byte position of its fault.
int RunSavedTreeReport(const TreeReportOptions& options, std::ostream& out, std::ostream& err);

}  // namespace volmar
