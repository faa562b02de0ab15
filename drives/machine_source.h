// The machine behind the drive services: the mount table and what each
// mounted volume answers. The real machine asks the kernel; a test replaces
// it with a machine of its own making, in the test program itself or, for
// whole programs, in a file named by VOLMAR_MACHINE_FILE (machine_file.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace volmar {

// One line of the mount table, unescaped.
struct MountEntry {
    std::string MountPoint;   // "/media/usb stick" (no octal escapes left)
    std::string FsType;       // "ext4", "fuse.sshfs", ...
    std::string Source;       // "/dev/sda1", "server:/export", "tmpfs"
    std::string Root;         // the part of the file system mounted here ("/" unless bind)
    std::uint64_t Device = 0; // st_dev of the mount (makedev(major, minor))
    std::uint64_t MountId = 0;  // the kernel's id of this mount (first field of mountinfo)
    std::uint64_t ParentId = 0; // the id of the mount it is mounted on
    bool Pseudo = false;      // a pseudo file system (proc, sysfs, ...)
    bool Network = false;     // a network file system
};

// What statvfs tells of a mounted volume; -1 marks a volume that did not answer.
struct VolumeSpace {
    std::int64_t TotalBytes = -1;
    std::int64_t FreeBytes = -1;
    std::int64_t ClusterSize = 0;
};

// Answers of the label query.
struct VolumeLabelAnswer {
    enum class LabelState { Label, NoLabel, Unreadable } State = LabelState::Unreadable;
    std::string Label; // whole, as written, when State is Label
};

// The questions asked of the machine. The mount table is read in the
// program; every question about one volume can block (a dead network or
// FUSE mount) and is asked by the helper program, which the program ends
// when it does not answer in time (volume_query.h).
class MachineSource {
public:
    virtual ~MachineSource() = default;
    // The text of /proc/self/mountinfo.
    [[nodiscard]] virtual std::string MountTableText() = 0;
    // Size figures of the volume mounted at `mount`.
    [[nodiscard]] virtual VolumeSpace QuerySpace(const MountEntry& mount) = 0;
    // The file system's own label.
    [[nodiscard]] virtual VolumeLabelAnswer QueryLabel(const MountEntry& mount) = 0;
    // Whether the block device behind `mount` is removable (removable flag,
    // USB, SD card or optical drive).
    [[nodiscard]] virtual bool IsRemovableDevice(const MountEntry& mount) = 0;
    // Whether the device behind `mount` is an optical drive.
    [[nodiscard]] virtual bool IsOpticalDevice(const MountEntry& mount) = 0;
    // Whether the mount point is a folder. A bind mount can lay a single file
    // over another (a container's /etc/hosts); that is no drive.
    [[nodiscard]] virtual bool IsFolderMount(const MountEntry& /*mount*/) { return true; }
    // The id of the mount that the path of `mount`'s mount point reaches now;
    // nothing when the machine cannot tell (a kernel before 5.8, a mount
    // point that cannot be looked at).
    [[nodiscard]] virtual std::optional<std::uint64_t> MountIdAt(const MountEntry& /*mount*/)
    {
        return std::nullopt;
    }
    // How the helper program, started afresh, makes this machine again: an
    // empty text for the real machine, else the path of its machine file.
    // Nothing for a machine that exists only in this program (a test's own),
    // whose questions are then asked in the program.
    [[nodiscard]] virtual std::optional<std::string> MachineFileForHelper() const { return std::nullopt; }
};

// The real machine: /proc/self/mountinfo, statvfs, statx, the label ioctl and
// /dev/disk/by-label, and sysfs for removable and optical devices.
[[nodiscard]] std::unique_ptr<MachineSource> MakeSystemMachineSource();

// The machine the programs survey: the one described by the file that
// VOLMAR_MACHINE_FILE names when that variable is set (only tests set it),
// else the real machine.
[[nodiscard]] std::unique_ptr<MachineSource> MakeProgramMachineSource();

}  // namespace volmar
