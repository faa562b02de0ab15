// The directory tree of one drive or directory as plain text, for
// `volmar-report --tree`.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace volmar {

// Runs the tree report for the arguments that follow "--tree" (TARGET and
// its options). Returns the program's exit code: 0 on success, 2 on an error,
// which is reported in one line on `err`.
int RunTreeReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace volmar
