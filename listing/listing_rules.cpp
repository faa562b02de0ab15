#include "listing/listing_rules.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "drives/mount_table.h"

namespace volmar::listing {

namespace {

constexpr unsigned EntryMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_BLOCKS | STATX_INO | STATX_NLINK
                               | STATX_MNT_ID;
constexpr int LookFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;

// The mount points strictly below `root` (an absolute path without a
// trailing slash, or "/"), from this process's mount table.
std::shared_ptr<const MountPlace> MountPlacesBelow(const std::string& root)
{
    auto places = std::make_shared<MountPlace>();
    std::ifstream file("/proc/self/mountinfo");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string prefix = root == "/" ? root : root + "/";
    for (const MountEntry& mount : ParseMountTable(text)) {
        const std::string& point = mount.MountPoint;
        if (point.size() <= prefix.size() || point.compare(0, prefix.size(), prefix) != 0)
            continue;
        MountPlace* place = places.get();
        std::size_t start = prefix.size();
        while (start < point.size()) {
            std::size_t end = point.find('/', start);
            if (end == std::string::npos)
                end = point.size();
            if (end > start)
                place = &place->Below[point.substr(start, end - start)];
            start = end + 1;
        }
        place->MountPoint = true;
        place->Device = mount.Device;
    }
    return places;
}

[[nodiscard]] bool OnRootMount(const struct statx& st, const RootRules& rules)
{
    return !rules.ByMountId || st.stx_mnt_id == rules.RootMountId;
}

}  // namespace

const MountPlace* MountPlace::Find(std::string_view name) const
{
    const auto it = Below.find(name);
    return it == Below.end() ? nullptr : &it->second;
}

int OpenRoot(const std::string& path, bool mountTableOnly, RootRules& rules, int& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MNT_ID, &st) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    rules.ByMountId = !mountTableOnly && (st.stx_mask & STATX_MNT_ID) != 0;
    rules.RootMountId = st.stx_mnt_id;
    // The mount points the mount table knows below the root are passed over
    // by their names, without being looked at: looking at the mount point of
    // a mount that hangs (a dead network or FUSE mount) would hang too. The
    // mount id still catches a mount made after the table was read.
    {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        std::vector<char> target(8192);
        const ssize_t n = ::readlink(link, target.data(), target.size() - 1);
        std::string real = n > 0 ? std::string(target.data(), static_cast<std::size_t>(n)) : path;
        while (real.size() > 1 && real.back() == '/')
            real.pop_back();
        rules.Places = MountPlacesBelow(real);
    }
    return fd;
}

bool LookAt(int dirFd, const char* name, const RootRules& rules, const MountPlace* place, Looked& looked)
{
    const MountPlace* below = place ? place->Find(name) : nullptr;
    if (below && below->MountPoint) {
        // A mount point by the mount table: not looked at, since a mount that
        // hangs would hold the look; the table tells its device.
        if (!rules.ListOtherMounts)
            return false;
        looked = Looked{};
        looked.Kind = ItemKind::OtherMount;
        looked.Id.Device = static_cast<dev_t>(below->Device);
        return true;
    }
    struct statx st {};
    if (::statx(dirFd, name, LookFlags, EntryMask, &st) != 0) {
        // Vanished since it was listed: passed over as if never there. Any
        // other failure (no search permission, an I/O error) is one the
        // caller reports.
        looked.Error = errno == ENOENT ? 0 : errno;
        return false;
    }
    looked.Error = 0;
    looked.Size = static_cast<std::int64_t>(st.stx_size);
    looked.Kind = S_ISDIR(st.stx_mode) ? ItemKind::Directory : ItemKind::File;
    looked.Blocks = st.stx_blocks;
    looked.Links = st.stx_nlink;
    looked.Mode = st.stx_mode;
    looked.Id.Device = makedev(st.stx_dev_major, st.stx_dev_minor);
    looked.Id.Inode = static_cast<ino_t>(st.stx_ino);
    looked.Id.Known = true;
    if (!OnRootMount(st, rules)) {
        // The mount point of another mount (a directory or a file), made
        // after the mount table was read.
        if (!rules.ListOtherMounts)
            return false;
        looked.Kind = ItemKind::OtherMount;
        looked.Size = 0;
    }
    return true;
}

void FillItem(const Looked& looked, std::string_view name, DirectoryItem& item)
{
    item.Name = name;
    item.Kind = looked.Kind;
    item.Size = looked.Size;
    item.Blocks = looked.Blocks;
    item.Device = static_cast<std::uint64_t>(looked.Id.Device);
    item.Inode = static_cast<std::uint64_t>(looked.Id.Inode);
    item.Links = looked.Links;
    item.Mode = looked.Mode;
}

int OpenSubdirectory(int dirFd, const char* name, const RootRules& rules, const MountPlace* place,
                     const Identity& expected, Identity* opened)
{
    const MountPlace* below = place ? place->Find(name) : nullptr;
    if (below && below->MountPoint) {
        errno = EXDEV;
        return -1;
    }
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &st) != 0 || !OnRootMount(st, rules)) {
        ::close(fd);
        errno = EXDEV;
        return -1;
    }
    const Identity found{makedev(st.stx_dev_major, st.stx_dev_minor), static_cast<ino_t>(st.stx_ino), true};
    if (expected.Known && (found.Device != expected.Device || found.Inode != expected.Inode)) {
        ::close(fd);
        errno = ESTALE; // replaced since it was listed
        return -1;
    }
    if (opened)
        *opened = found;
    return fd;
}

long ReadRecords(int fd, char* buffer, std::size_t size)
{
    return static_cast<long>(::getdents64(fd, buffer, size));
}

int FreeDescriptors()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 64;
    int open = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (::readdir(fds))
            ++open;
        ::closedir(fds);
        open -= 3; // ".", ".." and the listing's own descriptor
    }
    const rlim_t soft = limit.rlim_cur == RLIM_INFINITY ? rlim_t{1} << 20 : limit.rlim_cur;
    const long free = static_cast<long>(soft) - open;
    return free > 0 ? static_cast<int>(std::min<long>(free, 1 << 20)) : 0;
}

}  // namespace volmar::listing
