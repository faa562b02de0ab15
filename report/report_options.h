// The command line of volmar-report: what it is asked to do, read with Qt's
// command-line parser so that options come in any order, as "--opt wert",
// "--opt=wert" or in their short forms.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drives/saturating.h"
#include "report/du_listing.h"
#include "report/tree_report.h"
#include "saved/tree_compare.h"

namespace volmar {

// Exit code of a call the program cannot carry out as given (an unknown
// option, a missing or unreadable target). 1 is kept for output that could
// not be written whole: the export or standard output.
inline constexpr int ExitBadCall = 2;
inline constexpr int ExitExportFailed = 1;
inline constexpr int ExitOutputFailed = 1;
// Exit code of a tree report or export that could not read every directory
// (as du's): what was read is written, the rest is named on standard error.
inline constexpr int ExitNotWhole = 1;

enum class ReportAction { DriveTables, Tree, Listing, Export, Compare, Treemap, Help, Version, Invalid };

struct ReportCall {
    ReportAction Action = ReportAction::Invalid;
    TreeReportOptions Tree;  // for Tree and Export: the target and the tree options
    DuListingOptions Listing; // for Listing: the target and how it is listed
    std::string ExportFile;  // for Export: the file, "-" for standard output
    bool Compress = false;   // for Export: zstd whatever the file's name
    std::string Error;       // for Invalid: a German one-line reason
    // For Compare: the older state, the newer one (none: the older one's
    // root as it is now), how many branches to list, in which form, and the
    // least byte change a listed branch has.
    std::string CompareOld;
    std::optional<std::string> CompareNew;
    int Top = 20;
    CompareFormat Format = CompareFormat::Text;
    ByteSum MinChange;
    // For Treemap: the page or picture to write (the target is in Tree, the
    // older state, if any, in CompareOld).
    std::string TreemapFile;
};

// Reads the arguments after the program name. The bytes of every argument
// are kept as they are (a path need not be UTF-8).
[[nodiscard]] ReportCall ParseReportCall(const std::vector<std::string>& args);

// What --help and --version print. The help text is made from the list of
// options the parser reads, so that the two cannot differ.
[[nodiscard]] std::string ReportHelpText();
[[nodiscard]] std::string ReportVersionText();

}  // namespace volmar
