// The drive tables as plain text: for each page its tab caption, then the
// header row and one row per drive, every cell left-aligned in a column as
// wide as the longest text of that column on that page. After them the
// report program prints where each drive letter lies in the Linux file tree:
// its mount point, file system type and device, as df and findmnt name them.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "drives/drive_tables.h"
#include "drives/inventory.h"

namespace volmar {

class DriveServices;

void PrintDriveTables(std::ostream& out, const std::array<DriveTable, DrivePageCount>& tables);

// One drive of the mount table: its letter and its mount's facts, as bytes.
struct DriveMountRow {
    char Letter = 0;
    std::string MountPoint;
    std::string FsType;
    std::string Device;
};

// The rows of the drives of `inventory`, in letter order, with the mounts
// that `services` assigned them the letters for.
[[nodiscard]] std::vector<DriveMountRow> DriveMountRows(const DriveInventory& inventory,
                                                        const DriveServices& services);

// The heading "Einhängepunkte", a header row and one row per drive, each
// text on one line (a control character or a byte that is not UTF-8 shows
// as U+FFFD) and left-aligned in its column.
void PrintMountTable(std::ostream& out, const std::vector<DriveMountRow>& rows);

}  // namespace volmar
