// The mount table and the rule that makes drives of its mounts.
//
// A mount is a drive unless
// - it is a pseudo or system file system (proc, sysfs, cgroup, autofs, ...,
//   package images such as squashfs), or its mount point lies under /proc,
//   /sys, /dev, /run (except /run/media) or /snap ("/" is always a drive);
// - it cannot be reached by its path: another mount lies over its mount point
//   or over one of the folders above it. Where the kernel gives mount ids
//   (statx with STATX_MNT_ID, Linux 5.8 and later) the mount that the path
//   reaches is compared with the mount itself. Where it cannot tell (an older
//   kernel, a mount point that cannot be looked at, a volume that did not
//   answer in time) the mount table decides: a later mount on the same path
//   or on a folder above it, other than one the mount lies on, hides it;
// - it is a mount of a single file, not of a folder;
// - its files are reached through another drive: of the mounts that are left
//   after the rules above, a mount whose root (the part of its file system
//   that it shows, mountinfo's root field) lies at or below the root of
//   another such mount of the same device is no drive, since scanning that
//   other drive reads its files. Of mounts with equal roots the first in the
//   table is kept, "/" before all. So a second mount of a device, a bind of
//   one of its folders and a container's volume bind of a host folder are no
//   drives; btrfs subvolumes mounted on their own are separate drives as long
//   as the top level that holds them is not mounted too. "/" stays C: even
//   where another mount holds its root.
// The rules that drop mounts come first, then the letters: "/" is C:, the
// others follow in the order of their mount points, compared folder by
// folder so that a folder's sub-mounts follow it; drives beyond Z: are not
// listed. No count of raw mounts cuts the list. The drive services
// (drive_services.h) apply the rule; the parts that need only the table
// live here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "drives/machine_source.h"

namespace volmar {

// Parses a mountinfo text into its entries, in table order. Lines that cannot
// be parsed are left out.
[[nodiscard]] std::vector<MountEntry> ParseMountTable(const std::string& text);

namespace detail {

// Whether a mount of this type is a network or RAM drive (a virtual drive).
[[nodiscard]] bool IsRemoteMount(const MountEntry& mount);

// Whether the file system is one of an optical disc (iso9660, udf).
[[nodiscard]] bool IsOpticalFileSystem(const std::string& fsType);

// The mounts of `mounts` (a whole table, in table order) that the table
// alone lets be drives, still in table order: neither system mounts nor
// mounts in system folders. Of the mounts on one mount point only the last,
// the one on top, is kept.
[[nodiscard]] std::vector<MountEntry> DriveCandidates(const std::vector<MountEntry>& mounts);

// Of `mounts` (the candidates left once hidden mounts and mounts of single
// files are dropped, in table order), the indices of those that are drives
// of their own by the rule of roots above, in letter order and not yet cut
// to the 24 letters.
[[nodiscard]] std::vector<std::size_t> OneDrivePerTree(const std::vector<MountEntry>& mounts);

// Whether mount `index` of `mounts` is hidden by a later mount on its mount
// point or on a folder above it that it does not lie on itself (by the
// parent ids of the table). The rule for a machine that cannot tell which
// mount a path reaches.
[[nodiscard]] bool HiddenInTable(const std::vector<MountEntry>& mounts, std::size_t index);

}  // namespace detail

}  // namespace volmar
