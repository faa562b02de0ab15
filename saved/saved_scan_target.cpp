#include "saved/saved_scan_lister.h"

#include "drives/root_probe.h"

namespace volmar {

bool IsSavedScanTarget(const std::string& target)
{
    if (target == "-")
        return true;
    const RootProbe probe = ProbeRoot(target);
    return probe.Answered && !probe.IsDirectory && probe.Error == 0;
}

}  // namespace volmar
