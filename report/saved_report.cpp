/*
 * Prints the tree report of a saved scan by opening it as a lister and handing that to ReportTree,
 * which also reports scanned drives and directories.
 */
#include "report/saved_report.h"

#include "saved/saved_scan_lister.h"

namespace volmar {

int RunSavedTreeReport(const TreeReportOptions& options, std::ostream& out, std::ostream& err)
{
    const std::string shownName = options.Target == "-" ? std::string("Standardeingabe") : options.Target;
    SavedScanFault fault;
    const std::unique_ptr<SavedScanLister> lister = SavedScanLister::Open(options.Target, fault);
    if (!lister) {
        // The match is on the start of the reason, so rewording that text where the fault is made
        // would change which message appears here.
        if (fault.Offset == 0 && fault.Reason.rfind("kein gespeicherter Scan", 0) == 0 && options.Target != "-")
            err << "volmar-report: " << QuotedName(options.Target) << " ist kein Verzeichnis und kein gespeicherter Scan\n";
        else
            err << "volmar-report: " << SavedScanFaultText(shownName, fault) << '\n';
        return 2;
    }
    const ScanRequest request = SavedScanRequest(*lister);
    return ReportTree(options, request, *lister, out, err, [&]() -> std::string {
        return lister->Failed() ? SavedScanFaultText(shownName, lister->Fault()) : std::string();
    });
}

}  // namespace volmar
