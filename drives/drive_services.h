// The drive services: every question VOLMAR asks the operating system about
// its drives. The drives C: to Z: are the volumes the machine has mounted, "/"
// first as C:, the others in the order of their mount points, by the rule in
// mount_table.h. The answers come from a MachineSource (machine_source.h),
// which the real machine provides and tests replace with a machine of their
// own making.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drives/machine_source.h"
#include "drives/mount_table.h"

namespace volmar {

// Kinds of drive, as GetDriveKind reports them.
enum DriveKindValue : std::uint16_t {
    DriveKindUnknown = 0,
    DriveKindNoSuchDrive = 1,
    DriveKindRemovable = 2,
    DriveKindFixed = 3,
    DriveKindRemote = 4,
};

// How long the queries of all volumes together may take before the volumes
// that have not answered are recorded as invalid.
inline constexpr std::chrono::milliseconds DefaultVolumeQueryTimeout{3000};

// DriveList: the letters of the existing drives in ascending order.
struct DriveList {
    std::vector<char> Letters;
};

struct CdRomInfo {
    bool Present = false;
    char FirstLetter = 0;       // 0 when not present
    std::uint8_t LetterCount = 0;
    bool SignatureOk = false;
};

// The questions the drive inventory asks about the drives. DriveServices
// answers them for a machine; a test may answer them itself.
class DriveQueries {
public:
    virtual ~DriveQueries() = default;

    [[nodiscard]] virtual DriveList ListExistingDrives() const = 0;
    // Reports the first optical drive; `info` is filled, `Present` returned.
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
// services are made, and every volume is asked its figures then, several at
// the same time and for at most `queryTimeout` together (volume_query.h): a
// volume that has not answered by then (a dead network mount) is recorded as
// invalid (-1, -1, "???", cluster size 0), and the helper asking it is ended. Every query names a drive by its letter, upper or lower case
// (or its drive number, 1 = A).
class DriveServices final : public DriveQueries {
public:
    // `firstLook` below `queryTimeout`: the services are made once the
    // volumes answered or `firstLook` passed, whichever comes first; a
    // volume that has not answered by then counts as not answering until
    // TakeLateAnswers() brings its answer, which may come until
    // `queryTimeout` is up.
    explicit DriveServices(std::unique_ptr<MachineSource> source,
                           std::chrono::milliseconds queryTimeout = DefaultVolumeQueryTimeout,
                           std::chrono::milliseconds firstLook = DefaultVolumeQueryTimeout);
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

    // The mount entry of a drive, nullptr when there is no such drive.
    [[nodiscard]] const MountEntry* MountOf(char letter) const;

    // Whether volumes that had not answered at the first look may still
    // answer.
    [[nodiscard]] bool AnswersPending() const;
    // Takes the answers that came since: true when a drive's figures
    // changed. A drive keeps its letter whatever comes. Call from the thread
    // that asks the services.
    bool TakeLateAnswers();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The drive services of the machine the program surveys
// (MakeProgramMachineSource), made on first use.
DriveServices& SystemDriveServices();

// How long the first use of SystemDriveServices() waits for the volumes
// (the helper's whole time unless set): the window program shows its
// window after a short first look and fills in late answers.
void SetSystemDriveFirstLook(std::chrono::milliseconds firstLook);

}  // namespace volmar
