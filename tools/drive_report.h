// The drive tables as plain text: for each page its tab caption, then the
// header row and one row per drive, every cell left-aligned in a column as
// wide as the longest text of that column on that page.
#pragma once

#include <array>
#include <ostream>

#include "drives/drive_tables.h"

namespace volmar {

void PrintDriveTables(std::ostream& out, const std::array<DriveTable, DrivePageCount>& tables);

}  // namespace volmar
