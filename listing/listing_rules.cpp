#include "listing/listing_rules.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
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

constexpr int SubdirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Whether the kernel refused openat2 (before Linux 5.6, or a filter of
// system calls): then a directory is opened with openat and its mount
// looked at after.
std::atomic<bool> g_noOpenat2{false};

// Opens the subdirectory `name` of `dirFd` on the mount of `dirFd` only: the
// kernel refuses to cross into another mount (EXDEV), so the open needs no
// look at the mount afterwards. -2 where openat2 cannot be had.
int OpenOnSameMount(int dirFd, const char* name)
{
    if (g_noOpenat2.load(std::memory_order_relaxed))
        return -2;
    open_how how {};
    how.flags = SubdirectoryFlags;
    how.resolve = RESOLVE_NO_XDEV;
    const int fd = static_cast<int>(::syscall(SYS_openat2, dirFd, name, &how, sizeof how));
    if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG)) {
        g_noOpenat2.store(true, std::memory_order_relaxed);
        return -2;
    }
    return fd;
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
    rules.InodesKept = KeepsInodeNumbers(fd);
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
    looked.Id.InodeKept = rules.InodesKept;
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
    if (rules.ByMountId && !opened) {
        // The parent lies on the root's mount, so a directory opened without
        // crossing a mount does too.
        const int fd = OpenOnSameMount(dirFd, name);
        if (fd != -2)
            return fd;
    }
    const int fd = ::openat(dirFd, name, SubdirectoryFlags);
    if (fd < 0)
        return -1;
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &st) != 0 || !OnRootMount(st, rules)) {
        ::close(fd);
        errno = EXDEV;
        return -1;
    }
    // Whether it is the directory listed (SameDirectory) decides nothing
    // here: on a drive that renumbers, the same directory has a new number,
    // and one that replaced the listed one under its name on the root's
    // mount is what the name holds now. Both are read: a branch that can be
    // read is never left out for a number.
    (void)expected;
    if (opened)
        *opened = Identity{makedev(st.stx_dev_major, st.stx_dev_minor), static_cast<ino_t>(st.stx_ino), true,
                           rules.InodesKept};
    return fd;
}

bool KeepsInodeNumbers(int fd)
{
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // XFS
    case 0x9123683E: // Btrfs
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
    case 0xF2F52010: // F2FS
    case 0x3153464A: // JFS
    case 0x52654973: // ReiserFS
    case 0x2FC12FC1: // ZFS
    case 0xCA451A4E: // bcachefs
    case 0x5346544E: // NTFS
    case 0x7366746E: // NTFS (ntfs3)
    case 0x482B:     // HFS+
    case 0x3434:     // NILFS
    case 0x9660:     // ISO 9660
    case 0x15013346: // UDF
    case 0x73717368: // SquashFS
    case 0xE0F5E1E2: // EROFS
        return true;
    default:
        return false;
    }
}

bool SameDirectory(const Identity& listed, const Identity& found)
{
    if (!listed.Known || !found.Known)
        return true; // nothing to tell them apart by
    if (listed.Device != found.Device)
        return false;
    return !(listed.InodeKept && found.InodeKept) || listed.Inode == found.Inode;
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

DirectoryItem DirectoryFactsAt(const std::string& path)
{
    DirectoryItem d;
    d.Kind = ItemKind::Directory;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return d;
    d.Size = st.st_size;
    d.Blocks = st.st_blocks > 0 ? static_cast<std::uint64_t>(st.st_blocks) : 0;
    d.Device = static_cast<std::uint64_t>(st.st_dev);
    d.Inode = static_cast<std::uint64_t>(st.st_ino);
    d.Links = static_cast<std::uint32_t>(st.st_nlink);
    d.Mode = st.st_mode;
    return d;
}

}  // namespace volmar::listing
