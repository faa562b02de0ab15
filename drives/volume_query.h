// The bounded volume query: every mounted volume asked its facts at the same
// time, in a child process made for one survey, for a bounded time. A volume
// whose queries are stuck in the kernel (a dead network or FUSE mount) holds
// only that child, never a thread of the program, so the program can end
// whenever it is asked to, whatever a mount does.
//
// What can still block, and when:
// - Reading /proc/self/mountinfo, in the program; it never touches the
//   mounted file systems, only the kernel's table.
// - fork() itself, for as long as the kernel takes to copy the program's
//   page tables (milliseconds).
// - Nothing else of the survey: every stat, statx, statvfs, open and ioctl on
//   a volume, and the sysfs and /dev/disk/by-label reads, run in the child.
//   A child stuck in an uninterruptible wait (a FUSE server that took the
//   request and never answers, a hard NFS mount) is killed but lives on until
//   the call returns; it holds none of the program's files, so not even a
//   script that reads the program's output waits for it. Where the system's
//   reaper does not collect orphans, it then stays a zombie.
// - Outside the survey: scanning a drive (the tree window, the selection
//   pass, `volmar-report --tree`) reads it in the program itself and blocks
//   for as long as a hung mount does.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "drives/machine_source.h"

namespace volmar {

// What one volume answered.
struct VolumeFacts {
    bool folder = true;
    std::optional<std::uint64_t> reachedMountId; // as MachineSource::MountIdAt
    VolumeSpace space;
    VolumeLabelAnswer label;
    bool removable = false;
    bool optical = false;
};

// Asks each of `mounts` through `source`, all at once, for at most
// `timeout` together. The answers come in the order of `mounts`; a volume
// that did not answer in time or whose queries failed has none, and so has
// every volume when no child process could be made.
//
// The queries run in a grandchild process with one thread per volume; the
// child between them ends at once, so the grandchild belongs to the system's
// reaper, not to the program. When time is up the grandchild is killed; a
// call stuck in an uninterruptible wait of the kernel keeps it alive until
// that call returns, but nothing of the program waits for it.
[[nodiscard]] std::vector<std::optional<VolumeFacts>> QueryVolumes(MachineSource& source,
                                                                   const std::vector<MountEntry>& mounts,
                                                                   std::chrono::milliseconds timeout);

}  // namespace volmar
