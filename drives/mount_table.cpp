#include "drives/mount_table.h"

#include <libmount.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string_view>
#include <utility>

namespace volmar {

namespace {

// File systems of the kernel and the system that hold no user data, package
// images (mounted by snapd and the like, read only), and automount points,
// which must not be touched lest they mount.
constexpr std::array<std::string_view, 27> SystemFileSystems = {
    "proc",      "sysfs",        "devtmpfs",   "devpts",     "cgroup",   "cgroup2",
    "mqueue",    "debugfs",      "tracefs",    "securityfs", "pstore",   "bpf",
    "configfs",  "fusectl",      "binfmt_misc", "autofs",    "hugetlbfs", "rpc_pipefs",
    "nsfs",      "efivarfs",     "selinuxfs",  "squashfs",   "erofs",    "cramfs",
    "squashfuse", "fuse.squashfuse", "fuse.snapfuse"};

// Types that libmount counts as pseudo file systems but that hold files a
// user keeps: RAM drives, overlays (a container's "/"), host shares of
// virtual machines and plain FUSE mounts.
constexpr std::array<std::string_view, 7> UserPseudoFileSystems = {
    "tmpfs", "ramfs", "overlay", "fuse", "virtiofs", "vboxsf", "rootfs"};

// Network and user-space network file systems that libmount does not know
// as such, host shares of virtual machines, and RAM drives: all virtual
// drives.
constexpr std::array<std::string_view, 26> RemoteFileSystems = {
    "ceph",          "davfs",         "fuse.davfs2",   "fuse.rclone",   "fuse.sshfs",
    "sshfs",         "fuse.glusterfs", "fuse.ceph-fuse", "fuse.cephfs",  "fuse.s3fs",
    "fuse.gcsfuse",  "fuse.curlftpfs", "fuse.smbnetfs", "fuse.afpfs",   "fuse.goofys",
    "fuse.vmhgfs-fuse", "vmhgfs",      "virtiofs",      "vboxsf",       "lustre",
    "beegfs",        "orangefs",      "gpfs",          "fuse.juicefs", "tmpfs",
    "ramfs"};

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Whether `path` is `folder` or lies below it ("/runner" is not under "/run").
bool IsUnder(std::string_view path, std::string_view folder)
{
    if (path.substr(0, folder.size()) != folder)
        return false;
    return path.size() == folder.size() || path[folder.size()] == '/';
}

bool InSystemFolder(const std::string& mountPoint)
{
    if (IsUnder(mountPoint, "/run/media"))
        return false;
    return IsUnder(mountPoint, "/proc") || IsUnder(mountPoint, "/sys") || IsUnder(mountPoint, "/dev")
        || IsUnder(mountPoint, "/run") || IsUnder(mountPoint, "/snap");
}

bool IsSystemFileSystem(const MountEntry& mount)
{
    if (Contains(SystemFileSystems, mount.FsType))
        return true;
    return mount.Pseudo && !Contains(UserPseudoFileSystems, mount.FsType);
}


// Whether the part `root` of a file system lies in the part `top` or is it
// (mountinfo's root fields: "/" is the whole file system).
bool RootWithin(std::string_view root, std::string_view top)
{
    return top == "/" || IsUnder(root, top);
}

std::vector<std::string_view> PathFolders(std::string_view path)
{
    std::vector<std::string_view> folders;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/')
            ++i;
        const std::size_t start = i;
        while (i < path.size() && path[i] != '/')
            ++i;
        if (i > start)
            folders.push_back(path.substr(start, i - start));
    }
    return folders;
}

// Mount points in folder order: "/" first, a folder before its sub-folders,
// and within one folder by the bytes of the names.
bool MountPointBefore(const std::string& a, const std::string& b)
{
    const auto fa = PathFolders(a);
    const auto fb = PathFolders(b);
    return std::lexicographical_compare(fa.begin(), fa.end(), fb.begin(), fb.end());
}

// Whether mount `ancestor` is one that `mount` lies on, directly or through
// mounts between them, by the parent ids of the table.
bool LiesOn(const std::vector<MountEntry>& mounts, const MountEntry& mount, const MountEntry& ancestor)
{
    std::uint64_t parent = mount.ParentId;
    // A table has no cycles, but a bad one must not loop: no chain is longer
    // than the table.
    for (std::size_t step = 0; step < mounts.size() && parent != 0; ++step) {
        if (parent == ancestor.MountId)
            return true;
        const auto next = std::find_if(mounts.begin(), mounts.end(),
                                       [&](const MountEntry& m) { return m.MountId == parent; });
        if (next == mounts.end() || next->MountId == next->ParentId)
            return false;
        parent = next->ParentId;
    }
    return false;
}

}  // namespace

std::vector<MountEntry> ParseMountTable(const std::string& text)
{
    std::vector<MountEntry> entries;
    if (text.empty())
        return entries;
    std::string buffer = text;
    FILE* stream = ::fmemopen(buffer.data(), buffer.size(), "r");
    if (!stream)
        return entries;
    libmnt_table* table = ::mnt_new_table();
    if (!table) {
        std::fclose(stream);
        return entries;
    }
    // A line that cannot be parsed is skipped; the rest of the table counts.
    ::mnt_table_set_parser_errcb(table, [](libmnt_table*, const char*, int) { return 1; });
    ::mnt_table_parse_stream(table, stream, "mountinfo");
    std::fclose(stream);

    libmnt_iter* iter = ::mnt_new_iter(MNT_ITER_FORWARD);
    libmnt_fs* fs = nullptr;
    auto text_of = [](const char* s) { return s ? std::string(s) : std::string(); };
    while (iter && ::mnt_table_next_fs(table, iter, &fs) == 0) {
        MountEntry entry;
        entry.MountPoint = text_of(::mnt_fs_get_target(fs));
        entry.FsType = text_of(::mnt_fs_get_fstype(fs));
        entry.Source = text_of(::mnt_fs_get_source(fs));
        entry.Root = text_of(::mnt_fs_get_root(fs));
        entry.MountId = static_cast<std::uint64_t>(std::max(::mnt_fs_get_id(fs), 0));
        entry.ParentId = static_cast<std::uint64_t>(std::max(::mnt_fs_get_parent_id(fs), 0));
        entry.Device = static_cast<std::uint64_t>(::mnt_fs_get_devno(fs));
        entry.Pseudo = ::mnt_fs_is_pseudofs(fs) != 0;
        entry.Network = ::mnt_fs_is_netfs(fs) != 0;
        if (entry.MountPoint.empty() || entry.MountPoint.front() != '/')
            continue;
        entries.push_back(std::move(entry));
    }
    ::mnt_free_iter(iter);
    ::mnt_unref_table(table);
    return entries;
}

namespace detail {

bool IsRemoteMount(const MountEntry& mount)
{
    return mount.Network || Contains(RemoteFileSystems, mount.FsType);
}

bool IsOpticalFileSystem(const std::string& fsType)
{
    return fsType == "iso9660" || fsType == "udf";
}

bool HiddenInTable(const std::vector<MountEntry>& mounts, std::size_t index)
{
    const MountEntry& mount = mounts[index];
    for (std::size_t later = index + 1; later < mounts.size(); ++later) {
        const MountEntry& over = mounts[later];
        // The lookup of a path starts at the program's root mount itself, so
        // a mount laid over "/" later hides nothing from it.
        if (over.MountPoint == "/")
            continue;
        if (IsUnder(mount.MountPoint, over.MountPoint) && !LiesOn(mounts, mount, over))
            return true;
    }
    return false;
}

std::vector<MountEntry> DriveCandidates(const std::vector<MountEntry>& mounts)
{
    // A mount point mounted over shows the mount on top: keep the last one.
    std::map<std::string_view, std::size_t> top;
    for (std::size_t i = 0; i < mounts.size(); ++i)
        top[mounts[i].MountPoint] = i;

    std::vector<MountEntry> drives;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const MountEntry& mount = mounts[i];
        if (top[mount.MountPoint] != i)
            continue;
        const bool isRoot = mount.MountPoint == "/";
        if (!isRoot && (IsSystemFileSystem(mount) || InSystemFolder(mount.MountPoint)))
            continue;
        drives.push_back(mount);
    }
    return drives;
}

std::vector<std::size_t> OneDrivePerTree(const std::vector<MountEntry>& mounts)
{
    // The order in which equal roots are decided: "/" first, since it is
    // always C:, then the table's order.
    std::vector<std::size_t> order(mounts.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_partition(order.begin(), order.end(), [&](std::size_t i) { return mounts[i].MountPoint == "/"; });
    std::vector<std::size_t> rank(mounts.size());
    for (std::size_t r = 0; r < order.size(); ++r)
        rank[order[r]] = r;

    std::map<std::uint64_t, std::vector<std::size_t>> byDevice;
    for (std::size_t i = 0; i < mounts.size(); ++i)
        byDevice[mounts[i].Device].push_back(i);

    auto reachedThroughAnother = [&](std::size_t i) {
        for (const std::size_t other : byDevice[mounts[i].Device]) {
            if (other == i || !RootWithin(mounts[i].Root, mounts[other].Root))
                continue;
            if (mounts[i].Root != mounts[other].Root || rank[other] < rank[i])
                return true;
        }
        return false;
    };
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < mounts.size(); ++i)
        if (mounts[i].MountPoint == "/" || !reachedThroughAnother(i))
            kept.push_back(i);

    std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
        return MountPointBefore(mounts[a].MountPoint, mounts[b].MountPoint);
    });
    return kept;
}

}  // namespace detail

}  // namespace volmar
