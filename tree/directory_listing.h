// Reading directories for the scanner and the selection pass. Both see a
// directory only through this small interface, so that another way of reading
// (a read-ahead, a test's own machine) can take the place of the system one
// without touching the rules of the scan.
//
// The system lister reads relative to open directory descriptors, so paths of
// any length work. It hands out every entry except "." and "..", never follows
// a symbolic link (a link is a file of its own size), and passes over entries
// that vanished before they could be looked at and directories that lie on
// another file system than the root it was opened on. A tree deeper than the
// process may hold descriptors is read whole too: a reader that finds no
// descriptor free borrows the one of its idle parent and gives it back
// (through "..") before it closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace volmar {

enum class ItemKind : std::uint8_t { File, Directory };

// One entry of a directory. `name` holds the bytes the file system holds and
// stays valid until the next call of Next() on the same reader.
struct DirectoryItem {
    std::string_view name;
    ItemKind kind = ItemKind::File;
    std::int64_t size = 0; // bytes as stored; 0 for directories
};

// One open directory, read from its first entry to its last.
class DirectoryReader {
public:
    virtual ~DirectoryReader() = default;

    // The next entry in the order the file system gives; false at the end (a
    // read error ends the listing like its end).
    [[nodiscard]] virtual bool Next(DirectoryItem& item) = 0;

    // Opens the subdirectory `name` of this directory. nullptr when it cannot
    // be read, when it is no directory (any more), or when it lies on another
    // file system.
    [[nodiscard]] virtual std::unique_ptr<DirectoryReader> OpenChild(std::string_view name) = 0;
};

class DirectoryLister {
public:
    virtual ~DirectoryLister() = default;

    // Opens `path` as the root of a scan; the file system it lies on is the one
    // the scan stays on. nullptr when it cannot be read; `error` (if given)
    // then receives the errno of the failure.
    [[nodiscard]] virtual std::unique_ptr<DirectoryReader> OpenRoot(const std::string& path,
                                                                    int* error = nullptr) = 0;
};

// The lister of this machine's file systems. Making one also raises the
// process's limit of open files to its hard limit, since a scan holds one
// descriptor per level of the tree.
[[nodiscard]] std::unique_ptr<DirectoryLister> MakeSystemLister();

}  // namespace volmar
