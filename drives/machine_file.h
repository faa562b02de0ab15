// A machine described by a text file, read in place of the real machine when
// the environment variable VOLMAR_MACHINE_FILE names the file. Only tests set
// it: they run the real programs on drives of their own making, independent
// of the drives of the host that runs them.
//
// The file holds one item per line; empty lines and lines beginning with "#"
// are skipped, as is any line of another form.
//
//   mount LINE
//       LINE is one line of /proc/self/mountinfo as the kernel writes it
//       (octal escapes such as \040 for a blank), in table order.
//   volume MOUNTPOINT TOTAL FREE CLUSTER [WORD ...] [label=TEXT]
//       The answers of the volume mounted at MOUNTPOINT (escaped as in the
//       mount lines): total and free bytes and the cluster size as statvfs
//       would give them. WORD is one of
//         removable   the device is removable
//         optical     the device is an optical drive
//         file        the mount point is a single file, not a folder
//         unreadable  the label cannot be read ("???")
//         hang        every size query of the volume blocks for ever, as on
//                     a dead network mount
//         fail        every size query of the volume fails, so the volume
//                     gives no answer
//         slow=MS     every size query of the volume takes MS milliseconds
//                     before it answers, as on a slow network mount
//         reached=ID  the mount id that the mount point's path reaches (as
//                     statx tells it); without it the machine cannot tell
//       label=TEXT takes the rest of the line as the volume's label; without
//       it the volume has no label ("(ohne)").
//   A mount without a volume line answers like a volume whose statvfs
//   failed (-1, -1, no label).
//
// Example:
//   mount 28 1 254:0 / / rw,relatime - ext4 /dev/vda rw
//   volume / 98765432109876 12345678901234 4096 label=SYSTEM
#pragma once

#include <memory>
#include <string>

#include "drives/machine_source.h"

namespace volmar {

// The name of the environment variable that names a machine file.
inline constexpr const char* MachineFileVariable = "VOLMAR_MACHINE_FILE";

// The machine described by the file at `path`; a file that cannot be read,
// and anything that is no regular file of at most 64 MiB (/dev/zero, a
// pipe), describes a machine without mounts.
[[nodiscard]] std::unique_ptr<MachineSource> MakeMachineSourceFromFile(const std::string& path);

}  // namespace volmar
