#include "drives/drive_services.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <libmount.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace volmar {

namespace {

constexpr char FirstDriveLetter = 'C';
constexpr char LastDriveLetter = 'Z';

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
    if (Contains(SystemFileSystems, mount.fsType))
        return true;
    return mount.pseudo && !Contains(UserPseudoFileSystems, mount.fsType);
}

bool IsOpticalFileSystem(const std::string& fsType)
{
    return fsType == "iso9660" || fsType == "udf";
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

// Product of two statvfs counts as a byte count, held at the largest 64-bit
// value instead of wrapping.
std::int64_t Bytes(unsigned long long count, unsigned long long unit)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(count) * unit;
    constexpr auto Max = static_cast<unsigned __int128>(INT64_MAX);
    return static_cast<std::int64_t>(product > Max ? Max : product);
}

// Control characters in a label would break the lines of the tables.
std::string PrintableLabel(std::string label)
{
    for (char& c : label)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return label;
}

// udev writes blanks and other unsafe characters of a label as \xHH in the
// names of /dev/disk/by-label.
std::string DecodeUdevName(const std::string& name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x'
            && std::isxdigit(static_cast<unsigned char>(name[i + 2]))
            && std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            out += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

// The block device behind a mount: the source's device node when it is one,
// else the mount's own device number when that names a real device (major 0
// is the kernel's number for devices without a block device). 0 when none.
dev_t BlockDeviceOf(const MountEntry& mount)
{
    struct stat st {};
    if (mount.source.rfind("/dev/", 0) == 0 && ::stat(mount.source.c_str(), &st) == 0
        && S_ISBLK(st.st_mode))
        return st.st_rdev;
    if (major(static_cast<dev_t>(mount.device)) != 0)
        return static_cast<dev_t>(mount.device);
    return 0;
}

std::string ReadFirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> RealPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The sysfs folder of the whole disk that holds the device `sysPath` (a disk
// or one of its partitions).
std::string DiskFolder(const std::string& sysPath)
{
    if (Exists(sysPath + "/partition"))
        return sysPath.substr(0, sysPath.rfind('/'));
    return sysPath;
}

std::optional<std::string> SysfsPathOf(dev_t device)
{
    if (device == 0)
        return std::nullopt;
    return RealPath("/sys/dev/block/" + std::to_string(major(device)) + ":"
                    + std::to_string(minor(device)));
}

// Whether the disk of `sysPath` is removable, sits on USB, is an SD card or
// an optical drive; a mapped device (an encrypted USB stick) is removable
// when a device it is built on is.
bool SysfsRemovable(const std::string& sysPath, int depth)
{
    if (sysPath.find("/usb") != std::string::npos)
        return true;
    const std::string disk = DiskFolder(sysPath);
    const std::string name = BaseName(disk);
    if (name.rfind("sr", 0) == 0)
        return true;
    if (name.rfind("mmcblk", 0) == 0) {
        // Built-in eMMC storage is an mmcblk device too; only SD cards count.
        const std::string type = ReadFirstLine(disk + "/device/type");
        if (type.empty() || type == "SD")
            return true;
    }
    if (ReadFirstLine(disk + "/removable") == "1")
        return true;
    if (depth >= 4)
        return false;
    DIR* slaves = ::opendir((sysPath + "/slaves").c_str());
    if (!slaves)
        return false;
    bool removable = false;
    while (const dirent* entry = ::readdir(slaves)) {
        const std::string slave = entry->d_name;
        if (slave == "." || slave == "..")
            continue;
        if (auto path = RealPath(sysPath + "/slaves/" + slave); path && SysfsRemovable(*path, depth + 1)) {
            removable = true;
            break;
        }
    }
    ::closedir(slaves);
    return removable;
}

// The label of the file system on `device` as /dev/disk/by-label names it.
std::optional<std::string> LabelFromByLabel(dev_t device)
{
    if (device == 0)
        return std::nullopt;
    const std::string folder = "/dev/disk/by-label";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> label;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISBLK(st.st_mode)
            && st.st_rdev == device) {
            label = DecodeUdevName(name);
            break;
        }
    }
    ::closedir(dir);
    return label;
}

class SystemMachineSource final : public MachineSource {
public:
    std::string MountTableText() override
    {
        std::ifstream in("/proc/self/mountinfo");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    VolumeSpace QuerySpace(const MountEntry& mount) override
    {
        VolumeSpace space;
        struct statvfs st {};
        if (::statvfs(mount.mountPoint.c_str(), &st) != 0)
            return space;
        const unsigned long unit = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
        space.totalBytes = Bytes(st.f_blocks, unit);
        space.freeBytes = Bytes(st.f_bavail, unit);
        space.clusterSize = static_cast<std::int64_t>(unit);
        return space;
    }

    VolumeLabelAnswer QueryLabel(const MountEntry& mount) override
    {
        VolumeLabelAnswer answer;
        const int fd = ::open(mount.mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return answer; // no medium, no access, I/O error
        char buffer[FSLABEL_MAX + 1] = {};
        const int rc = ::ioctl(fd, FS_IOC_GETFSLABEL, buffer);
        const int error = errno;
        ::close(fd);
        if (rc == 0) {
            answer.label = std::string(buffer, ::strnlen(buffer, FSLABEL_MAX));
            answer.state = answer.label.empty() ? VolumeLabelAnswer::State::NoLabel
                                                : VolumeLabelAnswer::State::Label;
            return answer;
        }
        if (error == EIO)
            return answer;
        // The file system does not answer the label question itself (FAT,
        // exFAT, NTFS): udev's list of labels knows it.
        if (auto label = LabelFromByLabel(BlockDeviceOf(mount)); label && !label->empty()) {
            answer.state = VolumeLabelAnswer::State::Label;
            answer.label = *label;
        } else {
            answer.state = VolumeLabelAnswer::State::NoLabel;
        }
        return answer;
    }

    bool IsRemovableDevice(const MountEntry& mount) override
    {
        const auto sysPath = SysfsPathOf(BlockDeviceOf(mount));
        return sysPath && SysfsRemovable(*sysPath, 0);
    }

    bool IsFolderMount(const MountEntry& mount) override
    {
        struct stat st {};
        // A mount point that cannot be looked at is still a drive, one that
        // does not answer.
        return ::stat(mount.mountPoint.c_str(), &st) != 0 || S_ISDIR(st.st_mode);
    }

    bool IsOpticalDevice(const MountEntry& mount) override
    {
        auto isOpticalName = [](const std::string& name) {
            return name.size() > 2 && name.rfind("sr", 0) == 0
                && std::all_of(name.begin() + 2, name.end(),
                               [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        };
        if (mount.source.rfind("/dev/", 0) == 0) {
            const auto resolved = RealPath(mount.source);
            if (isOpticalName(BaseName(resolved ? *resolved : mount.source)))
                return true;
        }
        const auto sysPath = SysfsPathOf(BlockDeviceOf(mount));
        return sysPath && isOpticalName(BaseName(DiskFolder(*sysPath)));
    }
};

// What one volume answered.
struct VolumeFacts {
    bool folder = true;
    VolumeSpace space;
    VolumeLabelAnswer label;
    bool removable = false;
    bool optical = false;
};

// The answers of all volumes, shared with the threads that ask them: a
// thread that is still stuck in the kernel when the services have given up
// waiting writes into it later, so it lives as long as the last thread.
struct PendingQueries {
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t remaining = 0;
    std::vector<std::optional<VolumeFacts>> answers;
};

std::vector<std::optional<VolumeFacts>> QueryVolumes(const std::shared_ptr<MachineSource>& source,
                                                     const std::vector<MountEntry>& mounts,
                                                     std::chrono::milliseconds timeout)
{
    auto pending = std::make_shared<PendingQueries>();
    pending->answers.resize(mounts.size());
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    for (std::size_t i = 0; i < mounts.size(); ++i) {
        auto ask = [pending, source, mount = mounts[i], i]() {
            std::optional<VolumeFacts> facts;
            try {
                VolumeFacts answered;
                answered.folder = source->IsFolderMount(mount);
                if (answered.folder) {
                    answered.space = source->QuerySpace(mount);
                    answered.label = source->QueryLabel(mount);
                    answered.removable = source->IsRemovableDevice(mount);
                    answered.optical = source->IsOpticalDevice(mount);
                }
                facts = std::move(answered);
            } catch (...) {
                // A volume whose queries fail is recorded like one that
                // never answered.
            }
            const std::lock_guard lock(pending->mutex);
            pending->answers[i] = std::move(facts);
            --pending->remaining;
            pending->finished.notify_all();
        };
        {
            const std::lock_guard lock(pending->mutex);
            ++pending->remaining;
        }
        try {
            std::thread(std::move(ask)).detach();
        } catch (const std::system_error&) {
            // No thread to ask with: the volume stays unanswered rather than
            // being asked here, where a dead mount would stop the start.
            const std::lock_guard lock(pending->mutex);
            --pending->remaining;
        }
    }

    std::unique_lock lock(pending->mutex);
    pending->finished.wait_until(lock, deadline, [&] { return pending->remaining == 0; });
    return pending->answers;
}

}  // namespace

std::unique_ptr<MachineSource> MakeSystemMachineSource()
{
    return std::make_unique<SystemMachineSource>();
}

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
        entry.mountPoint = text_of(::mnt_fs_get_target(fs));
        entry.fsType = text_of(::mnt_fs_get_fstype(fs));
        entry.source = text_of(::mnt_fs_get_source(fs));
        entry.root = text_of(::mnt_fs_get_root(fs));
        entry.device = static_cast<std::uint64_t>(::mnt_fs_get_devno(fs));
        entry.pseudo = ::mnt_fs_is_pseudofs(fs) != 0;
        entry.network = ::mnt_fs_is_netfs(fs) != 0;
        if (entry.mountPoint.empty() || entry.mountPoint.front() != '/')
            continue;
        entries.push_back(std::move(entry));
    }
    ::mnt_free_iter(iter);
    ::mnt_unref_table(table);
    return entries;
}

namespace {

// The drives by the rules of the mount table alone, in letter order, not yet
// cut to the 24 letters.
std::vector<MountEntry> SelectDriveCandidates(const std::vector<MountEntry>& mounts)
{
    // A mount point mounted over shows the mount on top: keep the last one.
    std::vector<MountEntry> visible;
    for (const MountEntry& mount : mounts) {
        auto same = std::find_if(visible.begin(), visible.end(),
                                 [&](const MountEntry& m) { return m.mountPoint == mount.mountPoint; });
        if (same != visible.end())
            visible.erase(same);
        visible.push_back(mount);
    }

    std::vector<MountEntry> drives;
    std::set<std::pair<std::uint64_t, std::string>> listed; // device and root
    for (const MountEntry& mount : visible) {
        const bool isRoot = mount.mountPoint == "/";
        if (!isRoot && (IsSystemFileSystem(mount) || InSystemFolder(mount.mountPoint)))
            continue;
        if (!listed.insert({mount.device, mount.root}).second)
            continue; // a bind mount of something already listed
        drives.push_back(mount);
    }

    std::stable_sort(drives.begin(), drives.end(), [](const MountEntry& a, const MountEntry& b) {
        return MountPointBefore(a.mountPoint, b.mountPoint);
    });
    return drives;
}

constexpr std::size_t MaxDrives = LastDriveLetter - FirstDriveLetter + 1;

// How many mounts are asked at most: all 24 letters and room for mounts of
// single files among them, without a thread for each of the hundreds of
// mounts a container host can have.
constexpr std::size_t MaxQueriedMounts = 64;

}  // namespace

std::vector<MountEntry> SelectDriveMounts(const std::vector<MountEntry>& mounts)
{
    std::vector<MountEntry> drives = SelectDriveCandidates(mounts);
    if (drives.size() > MaxDrives)
        drives.resize(MaxDrives);
    return drives;
}

bool IsRemoteMount(const MountEntry& mount)
{
    return mount.network || Contains(RemoteFileSystems, mount.fsType);
}

struct DriveServices::Impl {
    struct Drive {
        char letter = 0;
        MountEntry mount;
        bool answered = false;
        VolumeFacts facts;
        std::uint16_t kind = DriveKindUnknown;
        bool optical = false;
    };
    std::vector<Drive> drives;
    CdRomInfo cdRom;

    const Drive* Find(char letter) const
    {
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        for (const Drive& drive : drives)
            if (drive.letter == upper)
                return &drive;
        return nullptr;
    }

    const Drive* FindNumber(int driveNumber) const
    {
        if (driveNumber < 1 || driveNumber > 26)
            return nullptr;
        return Find(static_cast<char>('A' + driveNumber - 1));
    }
};

DriveServices::DriveServices(std::unique_ptr<MachineSource> source, std::chrono::milliseconds queryTimeout)
    : m_impl(std::make_unique<Impl>())
{
    const std::shared_ptr<MachineSource> machine(std::move(source));
    std::vector<MountEntry> mounts = SelectDriveCandidates(ParseMountTable(machine->MountTableText()));
    if (mounts.size() > MaxQueriedMounts)
        mounts.resize(MaxQueriedMounts);
    const auto answers = QueryVolumes(machine, mounts, queryTimeout);

    for (std::size_t i = 0; i < mounts.size() && m_impl->drives.size() < MaxDrives; ++i) {
        if (answers[i] && !answers[i]->folder)
            continue;
        Impl::Drive drive;
        drive.letter = static_cast<char>(FirstDriveLetter + static_cast<int>(m_impl->drives.size()));
        drive.mount = mounts[i];
        if (answers[i]) {
            drive.answered = true;
            drive.facts = *answers[i];
        }
        drive.optical = IsOpticalFileSystem(drive.mount.fsType) || drive.facts.optical;
        if (IsRemoteMount(drive.mount))
            drive.kind = DriveKindRemote;
        else if (drive.optical || drive.facts.removable)
            drive.kind = DriveKindRemovable;
        else
            drive.kind = DriveKindFixed;
        m_impl->drives.push_back(std::move(drive));
    }

    for (const Impl::Drive& drive : m_impl->drives) {
        if (!drive.optical || drive.kind == DriveKindRemote)
            continue;
        if (!m_impl->cdRom.present) {
            m_impl->cdRom.present = true;
            m_impl->cdRom.signatureOk = true;
            m_impl->cdRom.firstLetter = drive.letter;
        }
        ++m_impl->cdRom.letterCount;
    }
}

DriveServices::~DriveServices() = default;

DriveList DriveServices::ListExistingDrives() const
{
    DriveList list;
    for (const Impl::Drive& drive : m_impl->drives)
        list.letters.push_back(drive.letter);
    return list;
}

bool DriveServices::QueryCdRomDrives(CdRomInfo& info) const
{
    info = m_impl->cdRom;
    return info.present;
}

std::uint16_t DriveServices::GetDriveKind(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    return drive ? drive->kind : static_cast<std::uint16_t>(DriveKindNoSuchDrive);
}

std::string DriveServices::GetVolumeLabel(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    if (!drive || !drive->answered)
        return "???";
    const VolumeLabelAnswer& answer = drive->facts.label;
    switch (answer.state) {
    case VolumeLabelAnswer::State::Label:
        return answer.label.empty() ? "(ohne)" : PrintableLabel(answer.label);
    case VolumeLabelAnswer::State::NoLabel:
        return "(ohne)";
    case VolumeLabelAnswer::State::Unreadable:
        break;
    }
    return "???";
}

std::int64_t DriveServices::GetTotalBytes(int driveNumber) const
{
    const Impl::Drive* drive = m_impl->FindNumber(driveNumber);
    return drive && drive->answered ? drive->facts.space.totalBytes : -1;
}

std::int64_t DriveServices::GetFreeBytes(int driveNumber) const
{
    const Impl::Drive* drive = m_impl->FindNumber(driveNumber);
    return drive && drive->answered ? drive->facts.space.freeBytes : -1;
}

std::int64_t DriveServices::GetClusterSize(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    if (!drive || !drive->answered)
        return 0;
    return std::max<std::int64_t>(drive->facts.space.clusterSize, 0);
}

std::string DriveServices::MountPointOf(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    return drive ? drive->mount.mountPoint : std::string();
}

const MountEntry* DriveServices::MountOf(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    return drive ? &drive->mount : nullptr;
}

bool DriveServices::Answered(char letter) const
{
    const Impl::Drive* drive = m_impl->Find(letter);
    return drive && drive->answered;
}

DriveServices& SystemDriveServices()
{
    static DriveServices services(MakeSystemMachineSource());
    return services;
}

}  // namespace volmar
