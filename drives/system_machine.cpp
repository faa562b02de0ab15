// The real machine behind the drive services: the mount table of the kernel,
// statvfs for the sizes, statx for the mount a path reaches, the label ioctl
// and /dev/disk/by-label for labels, and sysfs for removable and optical
// devices. Every query about a volume can block on a dead mount; the drive
// services have the helper program ask them (volume_query.h).
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "drives/machine_source.h"
#include "drives/saturating.h"

namespace volmar {

namespace {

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
    if (mount.Source.rfind("/dev/", 0) == 0 && ::stat(mount.Source.c_str(), &st) == 0
        && S_ISBLK(st.st_mode))
        return st.st_rdev;
    if (major(static_cast<dev_t>(mount.Device)) != 0)
        return static_cast<dev_t>(mount.Device);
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
    std::optional<std::string> MachineFileForHelper() const override { return std::string(); }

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
        if (::statvfs(mount.MountPoint.c_str(), &st) != 0)
            return space;
        const unsigned long unit = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
        space.TotalBytes = SaturatingByteProduct(st.f_blocks, unit);
        space.FreeBytes = SaturatingByteProduct(st.f_bavail, unit);
        space.ClusterSize = static_cast<std::int64_t>(unit);
        return space;
    }

    VolumeLabelAnswer QueryLabel(const MountEntry& mount) override
    {
        VolumeLabelAnswer answer;
        const int fd = ::open(mount.MountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return answer; // no medium, no access, I/O error
        char buffer[FSLABEL_MAX + 1] = {};
        const int rc = ::ioctl(fd, FS_IOC_GETFSLABEL, buffer);
        const int error = errno;
        ::close(fd);
        if (rc == 0) {
            answer.Label = std::string(buffer, ::strnlen(buffer, FSLABEL_MAX));
            answer.State = answer.Label.empty() ? VolumeLabelAnswer::LabelState::NoLabel
                                                : VolumeLabelAnswer::LabelState::Label;
            return answer;
        }
        if (error == EIO)
            return answer;
        // The file system does not answer the label question itself (FAT,
        // exFAT, NTFS): udev's list of labels knows it.
        if (auto label = LabelFromByLabel(BlockDeviceOf(mount)); label && !label->empty()) {
            answer.State = VolumeLabelAnswer::LabelState::Label;
            answer.Label = *label;
        } else {
            answer.State = VolumeLabelAnswer::LabelState::NoLabel;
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
        return ::stat(mount.MountPoint.c_str(), &st) != 0 || S_ISDIR(st.st_mode);
    }

    bool IsOpticalDevice(const MountEntry& mount) override
    {
        auto isOpticalName = [](const std::string& name) {
            return name.size() > 2 && name.rfind("sr", 0) == 0
                && std::all_of(name.begin() + 2, name.end(),
                               [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        };
        if (mount.Source.rfind("/dev/", 0) == 0) {
            const auto resolved = RealPath(mount.Source);
            if (isOpticalName(BaseName(resolved ? *resolved : mount.Source)))
                return true;
        }
        const auto sysPath = SysfsPathOf(BlockDeviceOf(mount));
        return sysPath && isOpticalName(BaseName(DiskFolder(*sysPath)));
    }

    std::optional<std::uint64_t> MountIdAt(const MountEntry& mount) override
    {
        // AT_NO_AUTOMOUNT: looking must not mount an automount point.
        struct statx st {};
        if (::statx(AT_FDCWD, mount.MountPoint.c_str(), AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW,
                    STATX_MNT_ID, &st) != 0)
            return std::nullopt;
        if ((st.stx_mask & STATX_MNT_ID) == 0)
            return std::nullopt; // a kernel before 5.8
        return st.stx_mnt_id;
    }
};

}  // namespace

std::unique_ptr<MachineSource> MakeSystemMachineSource()
{
    return std::make_unique<SystemMachineSource>();
}

}  // namespace volmar
