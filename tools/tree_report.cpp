/*
 * Answers each call with one line on `err` and 2, ignoring its arguments.
 */
#include "tools/tree_report.h"

namespace volmar {

int RunTreeReport(const std::vector<std::string>& /*args*/, std::ostream& /*out*/, std::ostream& err)
{
    err << "volmar-report: --tree wird noch nicht unterstützt\n";
    return 2;
}

}  // namespace volmar
