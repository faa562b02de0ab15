// The sides of `volmar-report --compare`: each read into per-directory sums,
// from a saved scan or from the disk, and the comparison printed.

#include "report/compare_run.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <tuple>

#include "base/system_error.h"
#include "drives/format.h"
#include "listing/directory_listing.h"
#include "listing/lister_factory.h"
#include "report/report_options.h"
#include "report/tree_report.h"
#include "saved/saved_scan_lister.h"
#include "saved/tree_compare.h"

namespace volmar {

namespace {

struct CompareSide {
    std::string Heading;   // how the heading names it
    std::string SavedRoot; // for a saved scan: the path it was taken of
    std::string Source;    // the target as given
    std::uint64_t Timestamp = 0;
    bool Saved = false;
    BranchSums Sums;
};

[[nodiscard]] std::string SavedAt(std::uint64_t timestamp)
{
    if (timestamp == 0)
        return {};
    const auto when = static_cast<std::time_t>(timestamp);
    std::tm local {};
    char text[64];
    if (!::localtime_r(&when, &local) || std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local) == 0)
        return {};
    return std::string(" (gespeichert ") + text + ")";
}

bool ReadSaved(const std::string& target, CompareSide& side, std::string& error)
{
    const std::string shown = target == "-" ? std::string("Standardeingabe") : target;
    const std::unique_ptr<SavedScanLister> lister = OpenSavedScan(target, error);
    if (!lister)
        return false;
    const std::unique_ptr<DirectoryReader> root = lister->OpenRoot(lister->RootName());
    if (root)
        side.Sums.Read(*root, lister->RootName());
    if (!root || lister->Failed()) {
        error = SavedScanFaultText(shown, lister->Fault());
        return false;
    }
    side.Heading = QuotedName(shown) + SavedAt(lister->Metadata().Timestamp);
    side.SavedRoot = lister->RootName();
    side.Source = target;
    side.Timestamp = lister->Metadata().Timestamp;
    side.Saved = true;
    return true;
}

bool ReadLive(const std::string& target, CompareSide& side, std::string& error)
{
    ScanRequest request;
    if (!ResolveTreeTarget(target, request, error) || !RootAnswers(target, request, error))
        return false;
    auto lister = MakeSystemLister();
    const std::unique_ptr<DirectoryReader> root = OpenTreeRoot(*lister, request, error);
    if (!root)
        return false;
    // Paths are named as a saved scan names them: from the absolute path.
    const std::string rootName = AbsolutePath(request.RootReadPath);
    side.Sums.Read(*root, rootName);
    side.Heading = QuotedName(rootName) + " (jetzt)";
    side.Source = target;
    return true;
}

bool ReadSide(const std::string& target, CompareSide& side, std::string& error)
{
    const bool drive = target.size() == 2 && target[1] == ':';
    return !drive && IsSavedScanTarget(target) ? ReadSaved(target, side, error) : ReadLive(target, side, error);
}

}  // namespace

int RunCompare(const std::string& oldTarget, const std::optional<std::string>& newTarget,
               const CompareListing& listing, std::ostream& out, std::ostream& err)
{
    // Standard input is one stream: read for one side, it is empty for the
    // other.
    if (oldTarget == "-" && newTarget && *newTarget == "-") {
        err << "volmar-report: \"-\" (die Standardeingabe) darf bei --compare nur einmal stehen\n";
        return 2;
    }
    CompareSide old;
    CompareSide now;
    std::string error;
    if (!ReadSide(oldTarget, old, error)) {
        err << "volmar-report: " << error << '\n';
        return 2;
    }
    if (!newTarget && old.SavedRoot.empty()) {
        err << "volmar-report: --compare mit nur einem Ziel braucht einen gespeicherten Scan, "
               "der mit seinem heutigen Stand verglichen wird\n";
        return 2;
    }
    if (!ReadSide(newTarget ? *newTarget : old.SavedRoot, now, error)) {
        err << "volmar-report: " << error << '\n';
        return 2;
    }
    const std::vector<BranchChange> changes = CompareBranches(old.Sums, now.Sums, listing.Top, listing.MinChange);
    const ComparedSide before{old.Source, old.Timestamp, old.Saved, &old.Sums};
    const ComparedSide after{now.Source, now.Timestamp, now.Saved, &now.Sums};
    switch (listing.Format) {
    case CompareFormat::Text:
        out << "Vergleich von " << old.Heading << " mit " << now.Heading << '\n';
        PrintComparison(out, old.Sums, now.Sums, changes);
        break;
    case CompareFormat::Csv:
        PrintComparisonCsv(out, before, after, changes);
        break;
    case CompareFormat::Json:
        PrintComparisonJson(out, before, after, changes);
        break;
    }
    out.flush();
    // Each directory that could not be read whole is named, as --tree names
    // them; the comparison holds what was read of it.
    // A directory both sides could not read alike (one tree compared with
    // itself) is named once.
    std::set<std::tuple<std::string, int, bool>> named;
    for (const CompareSide* side : {&old, &now})
        for (const BranchSums::UnreadBranch& unread : side->Sums.Unread()) {
            const std::string path = side->Sums.ReadPath(unread.Index);
            if (named.insert({path, unread.Error, unread.Opened}).second)
                ReportUnreadPath(path, unread.Error, unread.Opened, err);
        }
    return named.empty() ? 0 : ExitNotWhole;
}

}  // namespace volmar
