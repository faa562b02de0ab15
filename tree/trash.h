// Moving a directory or a file of a scanned drive to the desktop's trash,
// by the freedesktop trash rules: the home trash when it lies on the same
// file system, otherwise the trash at the top of the entry's mount
// ($topdir/.Trash/$uid where a sticky, real .Trash exists there, else
// $topdir/.Trash-$uid). Each entry gets its .trashinfo file (the path it came
// from and the time) before it is moved, under a name that is unique in that
// trash. Nothing is ever copied or deleted: where no rename into a trash on
// the same file system is possible, nothing changes.
//
// The entry is reached from the scan's root one name at a time, no link
// followed, and it must still be the very entry the scan met (device and
// inode): a directory replaced or a name that became a link since the scan
// is refused, and the rename itself is made from the directory so opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace volmar {

// Where this user's trash lies.
struct TrashPlaces {
    // The home trash: "$XDG_DATA_HOME/Trash", or "~/.local/share/Trash".
    std::string HomeTrash;
    // The user id that names the trash directories at the top of mounts.
    unsigned Uid = 0;
};

// The places of the user running the program, from the environment.
[[nodiscard]] TrashPlaces TrashPlacesOfUser();

// What is to be moved: the entry reached from `RootPath` (the scan's root;
// links in it are followed, as the scan followed them) through `Names`,
// the last of which is the entry itself.
struct TrashSubject {
    std::string RootPath;
    std::vector<std::string> Names;
    bool Directory = true;     // false: a file (not a link, not a directory)
    std::uint64_t Device = 0;  // as the scan met the entry
    std::uint64_t Inode = 0;   // 0: not known, which refuses the move
};

enum class TrashProblem {
    None,         // moved
    DriveRoot,    // no names: the root of the drive itself
    Gone,         // the entry or a directory on the way no longer exists
    Replaced,     // another entry stands there now
    SymbolicLink, // the entry, or a directory on the way, is a link
    NoTrash,      // no trash on the entry's file system can be used
    ReadOnly,     // the drive is mounted read-only
    NoPermission, // the user may not move it (or may not make the trash)
    Failed,       // another failure; see Error
};

struct TrashOutcome {
    TrashProblem Problem = TrashProblem::None;
    int Error = 0;             // errno of the failure, where there was one
    std::string TrashedAs;     // the entry's path in the trash's "files"
    std::string InfoFile;      // its .trashinfo
    std::int64_t Size = 0;     // bytes of a file as it was moved
};

// Moves `subject` to the trash. On any problem nothing is left changed
// (a .trashinfo written for the move is removed again); trash directories
// that did not exist may have been made.
[[nodiscard]] TrashOutcome MoveToTrash(const TrashSubject& subject, const TrashPlaces& places);

// The German sentence that tells the user why `shownPath` was not moved.
[[nodiscard]] std::string TrashProblemText(const TrashOutcome& outcome, const std::string& shownPath);

// `path` with every byte outside the unreserved characters of a URI and "/"
// written as %XX: the Path line of a .trashinfo, and the path of a file URI.
[[nodiscard]] std::string PercentEncodedPath(const std::string& path);

}  // namespace volmar
