// The drive inventory: VOLMAR's one picture of the machine's drives, built
// once at start-up. One DriveRecord per drive from C: to Z:, in letter order.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace volmar {

class DriveQueries;

struct DriveRecord {
    std::uint8_t Kind = 0;        // 1 ordinary drive, 3 the CD-ROM drive
    std::uint16_t DriveType = 0;  // as GetDriveKind: 0, 1, 2 removable, 3 fixed, 4 remote
    char Letter = 0;
    std::string Label;            // "(ohne)", "???" or the label; " ** CDROM **" for the CD-ROM drive
    bool HasLabel = false;
    std::int64_t TotalBytes = 0;  // -1 for a drive that does not answer
    std::int64_t FreeBytes = 0;
    std::int64_t UsedBytes = 0;   // TotalBytes - FreeBytes
    std::int64_t ClusterSize = 0; // 0 for the CD-ROM drive
    std::string MountPoint;       // where the drive's root lies
};

struct DriveInventory {
    std::uint8_t Count = 0;
    std::array<DriveRecord, 27> Entries{}; // 1..Count in use; 0 unused
};

// The module-level inventory of the program run.
DriveInventory& TheDriveInventory();

// Clears `inventory` and fills it from `queries` (the drive services): one
// record per drive letter from C: on, in ascending order; the CD-ROM drive
// gets its fixed record without any query of its own.
void BuildDriveInventory(DriveInventory& inventory, const DriveQueries& queries);

// Fills TheDriveInventory() from the drive services of the surveyed machine
// (SystemDriveServices).
void BuildDriveInventory();

// The record of `letter` in `inventory`, nullptr when it has none.
[[nodiscard]] const DriveRecord* FindDrive(const DriveInventory& inventory, char letter);

}  // namespace volmar
