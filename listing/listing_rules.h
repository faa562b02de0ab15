// What every lister of this machine's file systems does the same way: open a
// scan's root and learn which mount it lies on, look at one entry of a
// directory, open a subdirectory so that no link is followed and no other
// mount entered, and walk the records the kernel writes for a directory.
//
// A directory belongs to the drive unless it is the mount point of another
// mount. The mount points below the root in the mount table (read when the
// root is opened) are left out by their names, without being looked at, so
// that a mount that hangs inside the tree cannot hold the scan; and the
// kernel tells the mount of every entry looked at (statx, STATX_MNT_ID,
// Linux 5.8 on), which catches a mount made during the scan. A kernel
// without STATX_MNT_ID has the mount table alone. Device numbers decide nothing, so the subvolumes of a
// btrfs drive (own device numbers, no mount points) are read as ordinary
// directories, and a bind mount inside the tree (same device number) is
// left out like any other mount.
#pragma once

#include <sys/types.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "listing/directory_listing.h"

namespace volmar::listing {

// The mount points below a root, as a tree of names: a node that is a mount
// point is left out; one that only lies on the way to one is read.
struct MountPlace {
    bool MountPoint = false;
    std::uint64_t Device = 0; // of the mount on it, by the mount table
    std::map<std::string, MountPlace, std::less<>> Below;

    // The place of the entry `name` inside this one; nullptr when no mount
    // point lies at or below it.
    [[nodiscard]] const MountPlace* Find(std::string_view name) const;
};

// What decides the mount of a scan.
struct RootRules {
    bool ByMountId = true;       // also by the mount id of each entry; `Places` always
    std::uint64_t RootMountId = 0;
    std::shared_ptr<const MountPlace> Places; // the mount points below the root
    // Hand the mount points of other mounts out as ItemKind::OtherMount
    // entries instead of passing over them (the export names them).
    bool ListOtherMounts = false;
    // Its file system keeps inode numbers (KeepsInodeNumbers).
    bool InodesKept = false;
};

// Where one directory lies: its device and inode, as a listing or an open
// found them.
struct Identity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool Known = false;
    // The file system keeps a directory's inode number while it exists
    // (KeepsInodeNumbers), so that the number tells one directory from another.
    bool InodeKept = false;
};

// The one rule for a directory listed once and opened again later (a
// listed subdirectory opened by its name, a lent directory taken back
// through ".."): it is the same directory when it is still a directory on
// the same device, and, where the file system keeps inode numbers, has the
// same inode. Local disk file systems keep them. Others hand out numbers
// of their own that change while the directory stays: a FUSE file system
// without `use_ino` (sshfs, rclone and most others give a directory a new
// number once the kernel forgot it), NFS after a server restart, CIFS
// without server inode numbers, FAT, whose numbers are made up when the
// kernel first meets a file. Which kind a drive is, the type of its file
// system tells (statfs); a type not known to keep numbers counts as one that
// does not, so that a renumbered directory is never taken for another one.
[[nodiscard]] bool KeepsInodeNumbers(int fd);
[[nodiscard]] bool SameDirectory(const Identity& listed, const Identity& found);

// Whether the errno of opening a listed subdirectory says that it is gone
// or no directory any more (removed, replaced by a file, or a handle the
// server no longer knows): such an entry vanished since it was listed and
// is passed over without a message, on any drive.
[[nodiscard]] inline bool VanishedOnOpen(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ESTALE;
}

// Opens `path` as a scan's root (links in the path are followed) and fills
// `rules`. -1 with `error` set when it cannot be opened.
int OpenRoot(const std::string& path, bool mountTableOnly, RootRules& rules, int& error);

// The facts of a top directory, looked at once by its path (stat, links
// followed as a root given on the command line is): what a writer of the
// tree records for it. Only Kind is set where the path cannot be looked at.
[[nodiscard]] DirectoryItem DirectoryFactsAt(const std::string& path);

// One entry as looked at: false when it is to be passed over (vanished, a
// mount point of another mount that is not to be listed, or one that could
// not be looked at: `Error` then holds why). `place` is the directory's
// place among the mount points (nullptr: none below it).
struct Looked {
    ItemKind Kind = ItemKind::File;
    std::int64_t Size = 0;
    std::uint64_t Blocks = 0;
    std::uint32_t Links = 1;
    std::uint32_t Mode = 0;
    Identity Id;
    int Error = 0; // errno of a look that failed for another reason than a vanished entry
};
[[nodiscard]] bool LookAt(int dirFd, const char* name, const RootRules& rules, const MountPlace* place,
                          Looked& looked);

// The facts of `looked` as a listed entry named `name`.
void FillItem(const Looked& looked, std::string_view name, DirectoryItem& item);

// Opens the subdirectory `name` of the directory open as `dirFd`: no link
// followed, nothing but a directory, on the root's mount. -1 otherwise
// (errno set: EXDEV for the mount point of another mount, the open's own
// errno for one that is gone or no directory, VanishedOnOpen). `expected`,
// the identity it was listed with, turns nothing away: a directory that is
// not the one listed (SameDirectory) replaced it under its name, and is
// what the name holds now; `opened` receives the identity found.
int OpenSubdirectory(int dirFd, const char* name, const RootRules& rules, const MountPlace* place,
                     const Identity& expected, Identity* opened = nullptr);

// The records of one getdents64 buffer of `length` bytes: calls
// visit(name) for every entry but "." and "..".
template <typename Visit>
void ForEachRecord(const char* buffer, std::size_t length, Visit&& visit);

// Reads the next records of the directory `fd` into `buffer`; the number of
// bytes, 0 at the end, -1 on an error (which ends the listing too).
long ReadRecords(int fd, char* buffer, std::size_t size);

// The size of the buffer one read of records uses: it bounds the part of a
// directory held at one time.
inline constexpr std::size_t RecordBufferSize = 32 * 1024;

// How many descriptors this process may still open: the soft limit less
// those open now.
[[nodiscard]] int FreeDescriptors();

}  // namespace volmar::listing

#include "listing/listing_rules_inline.h"
