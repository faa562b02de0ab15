/*
 * Opens a saved scan as a lister, derives the scan request from it and hands both to ReportTree; a
 * failed open gives one line on `err` and 2.
 */
#include "tools/saved_report.h"

#include "tree/saved_scan_lister.h"

namespace volmar {

int RunSavedTreeReport(const TreeReportOptions& options, std::ostream& out, std::ostream& err)
{
    const std::string shownName = options.target == "-" ? std::string("Standardeingabe") : options.target;
    SavedScanFault fault;
    const std::unique_ptr<SavedScanLister> lister = SavedScanLister::Open(options.target, fault);
    if (!lister) {
        // rfind from position 0 tests only the prefix; "-" keeps the general text, having no path
        // to name.
        if (fault.Offset == 0 && fault.Reason.rfind("kein gespeicherter Scan", 0) == 0 && options.target != "-")
            err << "volmar-report: " << QuotedName(options.target) << " ist kein Verzeichnis und kein gespeicherter Scan\n";
        else
            err << "volmar-report: " << SavedScanFaultText(shownName, fault) << '\n';
        return 2;
    }
    const ScanRequest request = SavedScanRequest(*lister);
    // The callback reports faults met after opening, empty meaning none; it borrows locals, so it
    // must not outlive this call.
    return ReportTree(options, request, *lister, out, err, [&]() -> std::string {
        return lister->Failed() ? SavedScanFaultText(shownName, lister->Fault()) : std::string();
    });
}

}  // namespace volmar
