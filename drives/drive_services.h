// The drive services: every question VOLMAR asks the operating system about
// its drives. The drives C: to Z: are the volumes the machine has mounted, "/"
// first as C:, the others in the order of their mount points. The answers come
// from a MachineSource, which the real machine provides and tests replace with
// a machine of their own making.
#pragma once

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
};

// The real machine. Every query of one volume runs with a time bound, so a
// dead network mount cannot freeze the start: a volume that does not answer
// in time is reported as not answering.
[[nodiscard]] std::unique_ptr<MachineSource> MakeSystemMachineSource();

// Parses a mountinfo text into its entries, in table order. Lines that cannot
// be parsed are left out.
[[nodiscard]] std::vector<MountEntry> ParseMountTable(const std::string& text);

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

// The drive services on one machine. The letters are assigned once, when the
// services are made; every query names a drive by its letter (or its drive
// number, 1 = A).
class DriveServices final {
public:
    explicit DriveServices(std::unique_ptr<MachineSource> source);
    ~DriveServices();
    DriveServices(const DriveServices&) = delete;
    DriveServices& operator=(const DriveServices&) = delete;

    [[nodiscard]] DriveList ListExistingDrives() const;
    // Reports the first optical drive; `info` is filled, `present` returned.
    bool QueryCdRomDrives(CdRomInfo& info) const;
    [[nodiscard]] std::uint16_t GetDriveKind(char letter) const;
    // The label whole, "(ohne)" when the volume has none, "???" when it
    // cannot be read.
    [[nodiscard]] std::string GetVolumeLabel(char letter) const;
    // Sizes in bytes; -1 when the drive does not exist or does not answer.
    [[nodiscard]] std::int64_t GetTotalBytes(int driveNumber) const;
    [[nodiscard]] std::int64_t GetFreeBytes(int driveNumber) const;
    // Bytes per cluster; 0 when unknown.
    [[nodiscard]] std::int64_t GetClusterSize(char letter) const;

    // Where the drive's root lies in the Linux file tree; empty when there is
    // no such drive.
    [[nodiscard]] std::string MountPointOf(char letter) const;
    // The mount entry of a drive, nullptr when there is no such drive.
    [[nodiscard]] const MountEntry* MountOf(char letter) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The drive services of this machine, made on first use.
DriveServices& SystemDriveServices();

}  // namespace volmar
