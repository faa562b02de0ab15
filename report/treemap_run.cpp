/*
 * Reads one target, or two to be compared, completely into memory, builds the picture as one
 * string and only then writes it out. Each side goes through ReadSide, which picks the saved or
 * the live reader; both end in the same ScanDrive call, with the side's TreemapData as the scan's
 * observer, so the later steps need not know where a tree came from. RunTreemap then hands
 * pointers to both sides to the page writer, so the sides must outlive it. Directories that could
 * not be read whole are reported last, after the picture is written.
 */
#include "report/treemap_run.h"

#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "base/replacing_file.h"
#include "base/system_error.h"
#include "base/write_all.h"
#include "listing/lister_factory.h"
#include "report/report_options.h"
#include "report/tree_report.h"
#include "saved/saved_scan_lister.h"
#include "tree/directory_table.h"
#include "tree/scanner.h"
#include "tree/unread_names.h"
#include "treemap/treemap_compare.h"
#include "treemap/treemap_data.h"
#include "treemap/treemap_page.h"

namespace volmar {

namespace {

// One state of the tree, read by the scan with the picture's data kept.
struct TreemapSide {
    DirectoryTable Table;
    TreemapData Data;
    ScanOutcome Outcome;
    std::string RootName;
};

// Only the length and the colon are checked: "C:" is a drive, while "C:/" and "/mnt/c" are not.
[[nodiscard]] bool IsDrive(const std::string& target)
{
    return target.size() == 2 && target[1] == ':';
}

// Fills `side` from a saved scan. On false, `side` may hold part of a tree and must not be used.
bool ReadSavedSide(const std::string& target, TreemapSide& side, std::string& error)
{
    const std::string shown = target == "-" ? std::string("Standardeingabe") : target;
    const std::unique_ptr<SavedScanLister> lister = OpenSavedScan(target, error);
    if (!lister)
        return false;
    ScanRequest request = SavedScanRequest(*lister);
    // The scan reports into side.Data through this pointer, so `side` must stay in place until
    // ScanDrive returns.
    request.Observer = &side.Data;
    SilentProgress progress;
    PlainScanHost host;
    TreeFigures figures;
    side.Outcome = ScanDrive(request, side.Table, figures, *lister, progress, host);
    // A fault within the saved data shows only once the scan has drawn on it, so this question has
    // to come after ScanDrive.
    if (lister->Failed()) {
        error = SavedScanFaultText(shown, lister->Fault());
        return false;
    }
    side.RootName = lister->RootName();
    return true;
}

// Fills `side` from a drive or directory. The target is resolved first because RootAnswers works
// on the request that ResolveTreeTarget filled; if either refuses, its reason is left in `error`
// and no scan begins.
bool ReadLiveSide(const std::string& target, TreemapSide& side, std::string& error)
{
    ScanRequest request;
    if (!ResolveTreeTarget(target, request, error) || !RootAnswers(target, request, error))
        return false;
    request.Observer = &side.Data;
    auto lister = MakeSystemLister();
    SilentProgress progress;
    PlainScanHost host;
    TreeFigures figures;
    side.Outcome = ScanDrive(request, side.Table, figures, *lister, progress, host);
    // Paths are named as a saved scan names them: from the absolute path.
    side.RootName = IsDrive(target) ? request.RootName : AbsolutePath(request.RootReadPath);
    return true;
}

// Reads one side and completes its picture data. The drive test comes first, so "C:" is not
// examined as a possible saved scan.
bool ReadSide(const std::string& target, TreemapSide& side, std::string& error)
{
    const bool read = !IsDrive(target) && IsSavedScanTarget(target) ? ReadSavedSide(target, side, error)
                                                                    : ReadLiveSide(target, side, error);
    if (!read)
        return false;
    side.Data.UnreadDirectories = static_cast<std::int64_t>(side.Outcome.Unread.size());
    side.Data.Finish(side.Table);
    return true;
}

// Just the two spellings ".svg" and ".SVG" choose the plain picture. "disk.Svg" and "-" get the
// HTML page.
[[nodiscard]] bool IsSvgName(const std::string& file)
{
    return file.size() >= 4 && (file.compare(file.size() - 4, 4, ".svg") == 0
                                || file.compare(file.size() - 4, 4, ".SVG") == 0);
}

// Writes the page beside the former one and puts it in its place only when
// complete: a full disk leaves the former page as it was.
int WriteFile(const std::string& file, const std::string& text, std::ostream& err)
{
    const bool toStandardOutput = file == "-";
    ReplacingFile replacing;
    if (!toStandardOutput) {
        if (const int error = replacing.Open(file)) {
            err << "volmar-report: " << QuotedName(file) << " lässt sich nicht anlegen: " << SystemErrorText(error)
                << '\n';
            return ExitExportFailed;
        }
    }
    int error = WriteAll(toStandardOutput ? STDOUT_FILENO : replacing.Descriptor(), text);
    if (!toStandardOutput) {
        // Only a text written without error may take the place of the former page. After a failed
        // write the new file is given up and `error` keeps the reason of the write.
        if (error == 0)
            error = replacing.Commit();
        else
            replacing.Abandon();
    }
    if (error != 0) {
        err << "volmar-report: Flächenbild "
            << (toStandardOutput ? std::string("auf die Standardausgabe") : "nach " + QuotedName(file))
            << " nicht vollständig geschrieben: " << SystemErrorText(error) << '\n';
        if (!toStandardOutput && replacing.Replaces())
            err << "volmar-report: " << QuotedName(file) << " ist unverändert geblieben\n";
        return ExitExportFailed;
    }
    return 0;
}

}  // namespace

// Both sides are read before anything is written, so a side that cannot be read leaves `file`
// untouched.
int RunTreemap(const std::string& target, const std::string& file, const std::optional<std::string>& compareOld,
               std::ostream& err)
{
    // Standard input can be read through only once, so it cannot serve as both sides.
    if (target == "-" && compareOld && *compareOld == "-") {
        err << "volmar-report: \"-\" (die Standardeingabe) darf bei --compare nur einmal stehen\n";
        return ExitBadCall;
    }
    std::string error;
    auto now = std::make_unique<TreemapSide>();
    if (!ReadSide(target, *now, error)) {
        err << "volmar-report: " << error << '\n';
        return ExitBadCall;
    }
    std::unique_ptr<TreemapSide> old;
    TreemapComparison comparison;
    if (compareOld) {
        old = std::make_unique<TreemapSide>();
        if (!ReadSide(*compareOld, *old, error)) {
            err << "volmar-report: " << error << '\n';
            return ExitBadCall;
        }
        comparison = CompareTreemaps(now->Table, now->Data, old->Table, old->Data);
    }
    // `source` holds plain pointers into `now`, `old` and `comparison`; all three have to live
    // until the page is written.
    TreemapSource source;
    source.Table = &now->Table;
    source.Data = &now->Data;
    source.RootName = now->RootName;
    if (old) {
        source.Old = &old->Data;
        source.Comparison = &comparison;
        source.OldName = old->RootName + " (" + (*compareOld == "-" ? std::string("Standardeingabe") : *compareOld)
                         + ")";
    }
    std::ostringstream page;
    if (IsSvgName(file))
        WriteTreemapSvg(page, source);
    else
        WriteTreemapHtml(page, source);
    // A failed write ends the run here, before the lists of unread directories.
    const int written = WriteFile(file, page.str(), err);
    if (written != 0)
        return written;
    // Both sides are named when not whole: a branch missing from the
    // former state would show as grown.
    bool whole = ReportUnread(now->Table, now->Outcome, err);
    // ReportUnread stands before the assignment and does not depend on `whole`, so the former side
    // is reported even when the present one already had gaps.
    if (old && !ReportUnread(old->Table, old->Outcome, err))
        whole = false;
    // A full table brings a note on `err` but does not change the exit code.
    if (now->Outcome.TableFull || (old && old->Outcome.TableFull))
        err << "volmar-report: Hinweis: Die Verzeichnistabelle ist voll; weitere Verzeichnisse und ihre Dateien "
               "fehlen im Flächenbild.\n";
    return whole ? 0 : ExitNotWhole;
}

}  // namespace volmar
