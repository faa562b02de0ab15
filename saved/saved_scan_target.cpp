#include "saved/saved_scan_lister.h"

#include <sys/stat.h>
#include <string_view>

#include "drives/root_probe.h"

namespace volmar {

namespace {

// Whether `target` names a descriptor of this process (a process
// substitution's /dev/fd/63, /dev/stdin): the helper program, another
// process, would see its own descriptors there, not ours.
[[nodiscard]] bool NamesOwnDescriptor(std::string_view target)
{
    return target.starts_with("/dev/fd/") || target.starts_with("/proc/self/fd/") || target == "/dev/stdin";
}

}  // namespace

bool IsSavedScanTarget(const std::string& target)
{
    if (target == "-")
        return true;
    if (NamesOwnDescriptor(target)) {
        struct stat st {};
        return ::stat(target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    }
    const RootProbe probe = ProbeRoot(target);
    return probe.Answered && !probe.IsDirectory && probe.Error == 0;
}

}  // namespace volmar
