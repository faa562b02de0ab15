// The directory tree of one drive or directory as plain text, for
// `volmar-report --tree`.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "saved/saved_scan_lister.h"
#include "tree/scanner.h"
#include "tree/tree_lines.h"
#include "tree/unread_names.h"

namespace volmar {

// What `volmar-report --tree` is asked for.
struct TreeReportOptions {
    std::string Target;                 // a drive designation ("C:") or a directory
    int Depth = StartTreeDepth;         // spacing of the tree drawing, 1 to 100
    bool FiguresOnly = false;           // the figures without the tree lines
    std::optional<std::string> Select;  // a directory below the root whose figures are shown
};

// The scan of `target`: a drive designation is the drive's mount point, any
// other target a directory. false with a one-line reason in `error` when
// there is no such drive or directory.
bool ResolveTreeTarget(const std::string& target, ScanRequest& request, std::string& error);

// Whether the root of a resolved target can be read without the program
// hanging on it: a drive that did not answer the survey is not touched, the
// root of any other is looked at where a mount that hangs cannot hold the
// program. false with a one-line reason in `error`.
bool RootAnswers(const std::string& target, const ScanRequest& request, std::string& error);

// The top directory of a resolved target, opened by `lister`; null with the
// one German line that tells why in `error`.
[[nodiscard]] std::unique_ptr<DirectoryReader> OpenTreeRoot(DirectoryLister& lister, const ScanRequest& request,
                                                            std::string& error);

// `path` as a saved scan names its top directory: absolute, links
// resolved; `path` itself where it cannot be resolved.
[[nodiscard]] std::string AbsolutePath(const std::string& path);

// The saved scan `target` ("-": standard input), opened; null with the one
// German line that tells why in `error`.
[[nodiscard]] std::unique_ptr<SavedScanLister> OpenSavedScan(const std::string& target, std::string& error);

// Runs the tree report for parsed options; the exit code and messages are
// those of the form below.
int RunTreeReport(const TreeReportOptions& options, std::ostream& out, std::ostream& err);

// Scans `request` through `lister` and prints the tree lines and figures as
// `options` ask. `failure`, when given, is asked after the scan and after the
// selection pass: a reason it gives refuses the result (one line on `err`,
// exit code 2) before anything is printed. Every directory the scan or the
// selection pass could not read whole is named on `err` once (exit code 1).
int ReportTree(const TreeReportOptions& options, const ScanRequest& request, DirectoryLister& lister,
               std::ostream& out, std::ostream& err, const std::function<std::string()>& failure = {});

// Runs the tree report for the arguments that follow "--tree" (TARGET and
// its options). Returns the program's exit code: 0 on success, 1 when a
// directory could not be read whole (the tree and figures of what was read
// are printed, each such directory named on `err`), 2 on an error, which is
// reported in one line on `err`.
int RunTreeReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace volmar
