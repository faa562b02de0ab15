/*
 * Resolves a target to a ScanRequest, scans it, prints the directory tree with its figures and
 * returns the exit code. RunTreeReport sends saved scans to RunSavedTreeReport and takes drives
 * and directories through ResolveTreeTarget and RootAnswers, in that order, before ReportTree
 * scans and prints. Saved scans come back into ReportTree with their own lister, so the output is
 * made in one place. The helpers that can fail return false or null and leave a German reason in
 * error, which RunTreeReport writes to err before it returns 2.
 */
#include "report/tree_report.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/system_error.h"
#include "drives/drive_services.h"
#include "drives/format.h"
#include "drives/inventory.h"
#include "drives/root_probe.h"
#include "listing/directory_listing.h"
#include "listing/lister_factory.h"
#include "report/report_options.h"
#include "report/saved_report.h"
#include "saved/saved_scan_lister.h"
#include "tree/directory_table.h"
#include "tree/display_text.h"
#include "tree/figure_labels.h"
#include "tree/scan_request.h"
#include "tree/scanner.h"
#include "tree/selection_pass.h"
#include "tree/tree_lines.h"
#include "tree/unread_names.h"

namespace volmar {

namespace {

constexpr const char* Usage =
    "Aufruf: volmar-report --tree ZIEL [--depth N] [--figures] [--select PFAD]";

[[nodiscard]] std::string Quoted(const std::string& text)
{
    return QuotedName(text);
}

}  // namespace


namespace {

// Fills options as it goes, so they may be half set when false comes back with a reason in error.
bool ParseOptions(const std::vector<std::string>& args, TreeReportOptions& options, std::string& error)
{
    bool haveTarget = false;
    for (std::size_t a = 0; a < args.size(); ++a) {
        const std::string& arg = args[a];
        if (arg == "--figures") {
            options.FiguresOnly = true;
        } else if (arg == "--depth" || arg == "--select") {
            if (a + 1 >= args.size()) {
                error = arg + " braucht einen Wert. " + Usage;
                return false;
            }
            // Takes the next argument as the value without looking at it and steps over it, so
            // "--select -x" selects "-x" and "--depth --figures" is refused as a bad number.
            const std::string& value = args[++a];
            if (arg == "--select") {
                options.Select = value;
                continue;
            }
            int depth = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), depth);
            if (ec != std::errc{} || end != value.data() + value.size() || depth < MinTreeDepth
                || depth > MaxTreeDepth) {
                error = "--depth erwartet eine Zahl von 1 bis 100, nicht " + Quoted(value);
                return false;
            }
            options.Depth = depth;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            error = "unbekannte Option " + Quoted(arg) + ". " + Usage;
            return false;
        } else if (!haveTarget) {
            options.Target = arg;
            haveTarget = true;
        } else {
            error = std::string("nur ein Ziel ist erlaubt. ") + Usage;
            return false;
        }
    }
    if (!haveTarget || options.Target.empty()) {
        error = std::string("kein Ziel angegeben. ") + Usage;
        return false;
    }
    return true;
}

// Exactly one letter and a colon: "C:" is a drive, "C:/x" and "./C:" are paths. The cast matters
// because isalpha is undefined for negative values, which a char from a UTF-8 name can have.
[[nodiscard]] bool IsDriveDesignation(const std::string& target)
{
    return target.size() == 2 && target[1] == ':' && std::isalpha(static_cast<unsigned char>(target[0]));
}

// The scan of a drive letter: the drive as the main window would hand it over.
bool DriveRequest(const std::string& target, ScanRequest& request, std::string& error)
{
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(target[0])));
    DriveInventory inventory;
    BuildDriveInventory(inventory, SystemDriveServices());
    const DriveRecord* drive = FindDrive(inventory, letter);
    if (!drive || drive->MountPoint.empty()) {
        error = std::string("Laufwerk ") + letter + ": gibt es nicht";
        return false;
    }
    request = DriveScanRequest(*drive);
    return true;
}

// The scan of a directory: the cluster size of its file system, no volume
// label, the directory's own path as the root name.
bool DirectoryRequest(const std::string& target, ScanRequest& request, std::string& error)
{
    // Asked where a hanging mount cannot hold the program.
    const RootProbe probe = ProbeRoot(target);
    // Three tests tell apart what the probe found. An error without a known directory means the
    // target is missing or could not be examined; no error and no directory means something else
    // lies there; an error on a known directory still refuses the scan.
    if (probe.Error != 0 && !probe.IsDirectory) {
        if (probe.Error == ENOENT)
            error = "Verzeichnis " + Quoted(target) + " gibt es nicht";
        else
            error = Quoted(target) + " ist nicht lesbar: " + SystemErrorText(probe.Error);
        return false;
    }
    if (!probe.IsDirectory) {
        error = Quoted(target) + " ist kein Verzeichnis";
        return false;
    }
    if (probe.Error != 0) {
        error = Quoted(target) + " ist nicht lesbar: " + SystemErrorText(probe.Error);
        return false;
    }
    request.ClusterSize = probe.ClusterSize;
    // "/data//" is named "/data", while "/" keeps its one character. Only the name is trimmed;
    // RootReadPath stays as given.
    std::string name = target;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    request.RootName = name;
    request.RootReadPath = target;
    request.HasVolumeLabel = false;
    request.UsedBytes = 1.0;
    return true;
}

void PrintFigures(std::ostream& out, const FigureValues& figures)
{
    out << CurrentDirectoryHeading << '\n';
    for (int f = 0; f < FigureCount; ++f) {
        // The current directory's figures have the numbers below CurrentDirectoryFigures, so the
        // second heading is due just before the figure with that number.
        if (f == CurrentDirectoryFigures)
            out << AllDirectoriesHeading << '\n';
        const auto figure = static_cast<Figure>(f);
        out << FigureLabel(figure) << ": " << FormatFigure(figures, figure) << '\n';
    }
}

}  // namespace

// Only fills the request; whether a drive's root can be read is left to RootAnswers.
bool ResolveTreeTarget(const std::string& target, ScanRequest& request, std::string& error)
{
    return IsDriveDesignation(target) ? DriveRequest(target, request, error)
                                      : DirectoryRequest(target, request, error);
}

bool RootAnswers(const std::string& target, const ScanRequest& request, std::string& error)
{
    // A drive's root, bounded like a directory's (which DirectoryRequest
    // looked at); a drive recorded as not answering is not touched at all.
    const bool drive = IsDriveDesignation(target);
    // A directory gets a ready-made good answer because DirectoryRequest has already probed it. An
    // unreachable drive gets ETIMEDOUT without being accessed, and only the remaining drives are
    // probed here.
    const RootProbe probe = !drive ? RootProbe{true, 0, true, 0}
                            : request.Unreachable ? RootProbe{false, ETIMEDOUT, false, 0}
                                                  : ProbeRoot(request.RootReadPath);
    if (probe.Error != 0 || !probe.IsDirectory) {
        // ENOTDIR fills in when the probe met no error but found something other than a directory.
        error = Quoted(request.RootReadPath) + " ist nicht lesbar: "
                + SystemErrorText(probe.Error ? probe.Error : ENOTDIR);
        return false;
    }
    return true;
}

std::unique_ptr<DirectoryReader> OpenTreeRoot(DirectoryLister& lister, const ScanRequest& request, std::string& error)
{
    int openError = 0;
    std::unique_ptr<DirectoryReader> root = lister.OpenRoot(request.RootReadPath, &openError);
    if (!root)
        error = QuotedName(request.RootReadPath) + " ist nicht lesbar: " + SystemErrorText(openError);
    return root;
}

// Falls back to the path as given when realpath fails, for instance when nothing exists there, so
// the result can still be relative. With a null buffer realpath allocates the text itself, and it
// has to be freed here.
std::string AbsolutePath(const std::string& path)
{
    std::string absolute = path;
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        absolute = real;
        std::free(real);
    }
    return absolute;
}

std::unique_ptr<SavedScanLister> OpenSavedScan(const std::string& target, std::string& error)
{
    SavedScanFault fault;
    std::unique_ptr<SavedScanLister> lister = SavedScanLister::Open(target, fault);
    if (!lister)
        error = SavedScanFaultText(target == "-" ? std::string("Standardeingabe") : target, fault);
    return lister;
}

int RunTreeReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    TreeReportOptions options;
    std::string error;
    if (!ParseOptions(args, options, error)) {
        err << "volmar-report: " << error << '\n';
        return 2;
    }
    return RunTreeReport(options, out, err);
}

int RunTreeReport(const TreeReportOptions& options, std::ostream& out, std::ostream& err)
{
    // The drive test goes first, so "C:" is not looked up as a saved scan.
    if (!IsDriveDesignation(options.Target) && IsSavedScanTarget(options.Target))
        return RunSavedTreeReport(options, out, err);
    std::string error;
    ScanRequest request;
    if (!ResolveTreeTarget(options.Target, request, error)) {
        err << "volmar-report: " << error << '\n';
        return 2;
    }

    if (!RootAnswers(options.Target, request, error)) {
        err << "volmar-report: " << error << '\n';
        return 2;
    }

    auto lister = MakeSystemLister();
    return ReportTree(options, request, *lister, out, err);
}

// Writes nothing to out until the checks that return 2 have passed, so a refused report puts its
// message on err alone. failure, if given, is asked after a pass whether the lister broke off; an
// empty text means it did not.
int ReportTree(const TreeReportOptions& options, const ScanRequest& request, DirectoryLister& lister,
               std::ostream& out, std::ostream& err, const std::function<std::string()>& failure)
{
    DirectoryTable table;
    TreeFigures figures;
    SilentProgress progress;
    PlainScanHost host;
    const ScanOutcome outcome = ScanDrive(request, table, figures, lister, progress, host);
    auto refused = [&] {
        const std::string reason = failure ? failure() : std::string();
        if (!reason.empty())
            err << "volmar-report: " << reason << '\n';
        return !reason.empty();
    };
    if (refused())
        return 2;

    std::vector<UnreadDirectory> unread = outcome.Unread;
    std::optional<std::uint32_t> selected;
    if (options.Select) {
        selected = FindEntry(table, *options.Select);
        if (!selected) {
            err << "volmar-report: Verzeichnis " << Quoted(*options.Select) << " gibt es unter "
                << Quoted(options.Target) << " nicht\n";
            return 2;
        }
        FixedLineHost selection(*selected);
        const SelectionOutcome pass = SelectionPass(
            table, figures, {request.ClusterSize, request.HasVolumeLabel, request.ListedUsage}, lister, selection);
        // Both passes can meet unreadable directories, and ReportUnread gets them together in one
        // list.
        AddUnread(unread, pass.Unread);
        // The second pass used the same lister, which may have failed since the first check.
        if (refused())
            return 2;
    }

    if (!options.FiguresOnly) {
        const TreeLineBuilder lines(options.Depth);
        // The bound is inclusive: with Count() at 3 the lines for entries 0 to 3 are printed, four
        // in all.
        for (std::uint32_t i = 0; i <= table.Count(); ++i)
            out << lines.Line(table, i) << '\n';
    }
    PrintFigures(out, figures);

    const bool whole = ReportUnread(table, unread, err);
    if (outcome.TableFull)
        err << "volmar-report: Hinweis: Die Verzeichnistabelle ist voll ("
            << FormatThousands(table.MaxDirectories())
            << " Verzeichnisse); weitere Verzeichnisse und ihre Dateien fehlen.\n";
    out.flush();
    // As du does: what could be read is printed, and the exit status says
    // that it is not everything.
    return whole ? 0 : ExitNotWhole;
}

}  // namespace volmar
