// The drive services: every question VOLMAR asks the operating system about
// its drives. The drives C: to Z: are the volumes the machine has mounted, "/"
// first as C:, the others in the order of their mount points. The answers come
// from a MachineSource, which the real machine provides and tests replace with
// a machine of their own making.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace volmar {

// Kinds of drive, as GetDriveKind reports them.
enum DriveKindValue : std::uint16_t {
    DriveKindUnknown = 0,
    DriveKindNoSuchDrive = 1,
    DriveKindRemovable = 2,
    DriveKindFixed = 3,
    DriveKindRemote = 4,
};

// One line of the mount table, unescaped.
struct MountEntry {
    std::string mountPoint;   // "/media/usb stick" (no octal escapes left)
    std::string fsType;       // "ext4", "fuse.sshfs", ...
    std::string source;       // "/dev/sda1", "server:/export", "tmpfs"
    std::string root;         // the part of the file system mounted here ("/" unless bind)
    std::uint64_t device = 0; // st_dev of the mount (makedev(major, minor))
    bool pseudo = false;      // a pseudo file system (proc, sysfs, ...)
    bool network = false;     // a network file system
};

// What statvfs tells of a mounted volume; -1 marks a volume that did not answer.
struct VolumeSpace {
    std::int64_t totalBytes = -1;
    std::int64_t freeBytes = -1;
    std::int64_t clusterSize = 0;
};

// Answers of the label query.
struct VolumeLabelAnswer {
    enum class State { Label, NoLabel, Unreadable } state = State::Unreadable;
    std::string label; // whole, as written, when state is Label
};

// The machine behind the drive services. The real one reads the mount table
// and asks the kernel; tests build any machine they like.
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
};

// The real machine: /proc/self/mountinfo, statvfs, the label ioctl and
// /dev/disk/by-label, and sysfs for removable and optical devices. Its queries
// may block (a dead network mount); DriveServices bounds them in time.
[[nodiscard]] std::unique_ptr<MachineSource> MakeSystemMachineSource();

// Parses a mountinfo text into its entries, in table order. Lines that cannot
// be parsed are left out.
[[nodiscard]] std::vector<MountEntry> ParseMountTable(const std::string& text);

// The mounts that are drives, in the order of their letters from C: on: "/"
// first, then the others in the order of their mount points (compared folder
// by folder, so a folder's sub-mounts follow it directly). Pseudo and system
// file systems, package images, automount points, mounts under /proc, /sys,
// /dev, /run (except /run/media) and /snap, and bind mounts that show again a
// device and root already listed are left out; where one mount point is
// mounted over, the mount on top counts. At most 24 (C: to Z:). (The drive
// services further leave out mounts of single files, which only a query of
// the machine can tell.)
[[nodiscard]] std::vector<MountEntry> SelectDriveMounts(const std::vector<MountEntry>& mounts);

// Whether a mount of this type is a network or RAM drive (a virtual drive).
[[nodiscard]] bool IsRemoteMount(const MountEntry& mount);

// How long the queries of all volumes together may take before the volumes
// that have not answered are recorded as invalid.
inline constexpr std::chrono::milliseconds DefaultVolumeQueryTimeout{3000};

// DriveList: the letters of the existing drives in ascending order.
struct DriveList {
    std::vector<char> letters;
};

struct CdRomInfo {
    bool present = false;
    char firstLetter = 0;       // 0 when not present
    std::uint8_t letterCount = 0;
    bool signatureOk = false;
};

// The questions the drive inventory asks about the drives. DriveServices
// answers them for a machine; a test may answer them itself.
class DriveQueries {
public:
    virtual ~DriveQueries() = default;

    [[nodiscard]] virtual DriveList ListExistingDrives() const = 0;
    // Reports the first optical drive; `info` is filled, `present` returned.
    virtual bool QueryCdRomDrives(CdRomInfo& info) const = 0;
    // 0..4 as DriveKindValue; 1 for a letter that is no drive.
    [[nodiscard]] virtual std::uint16_t GetDriveKind(char letter) const = 0;
    // The label whole, "(ohne)" when the volume has none, "???" when it
    // cannot be read.
    [[nodiscard]] virtual std::string GetVolumeLabel(char letter) const = 0;
    // Sizes in bytes; -1 when the drive does not exist or does not answer.
    [[nodiscard]] virtual std::int64_t GetTotalBytes(int driveNumber) const = 0;
    [[nodiscard]] virtual std::int64_t GetFreeBytes(int driveNumber) const = 0;
    // Bytes per cluster; 0 when unknown.
    [[nodiscard]] virtual std::int64_t GetClusterSize(char letter) const = 0;
    // Where the drive's root lies in the Linux file tree; empty when there is
    // no such drive.
    [[nodiscard]] virtual std::string MountPointOf(char letter) const = 0;
};

// The drive services on one machine. The letters are assigned once, when the
// services are made, and every volume is asked its figures then, all volumes
// at the same time and for at most `queryTimeout` together: a volume that has
// not answered by then (a dead network mount) is recorded as invalid (-1,
// -1, "???", cluster size 0) and its query is left to finish in the
// background. Every query names a drive by its letter, upper or lower case
// (or its drive number, 1 = A).
class DriveServices final : public DriveQueries {
public:
    explicit DriveServices(std::unique_ptr<MachineSource> source,
                           std::chrono::milliseconds queryTimeout = DefaultVolumeQueryTimeout);
    ~DriveServices() override;
    DriveServices(const DriveServices&) = delete;
    DriveServices& operator=(const DriveServices&) = delete;

    [[nodiscard]] DriveList ListExistingDrives() const override;
    bool QueryCdRomDrives(CdRomInfo& info) const override;
    [[nodiscard]] std::uint16_t GetDriveKind(char letter) const override;
    [[nodiscard]] std::string GetVolumeLabel(char letter) const override;
    [[nodiscard]] std::int64_t GetTotalBytes(int driveNumber) const override;
    [[nodiscard]] std::int64_t GetFreeBytes(int driveNumber) const override;
    [[nodiscard]] std::int64_t GetClusterSize(char letter) const override;
    [[nodiscard]] std::string MountPointOf(char letter) const override;

    // Whether the volume of `letter` answered its queries in time.
    [[nodiscard]] bool Answered(char letter) const;
    // The mount entry of a drive, nullptr when there is no such drive.
    [[nodiscard]] const MountEntry* MountOf(char letter) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The drive services of this machine, made on first use.
DriveServices& SystemDriveServices();

}  // namespace volmar
