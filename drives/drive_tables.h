// The prepared texts of the main window's three drive pages, and the
// DriveSelection that a double-click on a drive row hands to the tree window.
// Plain data, so the text report program prints the same tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "drives/inventory.h"

namespace volmar {

constexpr int DriveTableColumns = 8;
constexpr int DriveTableRows = 27; // the header row and up to 26 drives

struct DriveTable {
    std::uint8_t Count = 0;
    std::array<std::int64_t, DriveTableRows> RowClusterSize{};
    std::array<bool, DriveTableRows> RowHasLabel{};
    std::array<double, DriveTableRows> RowUsedBytes{};
    std::array<char, DriveTableRows> RowLetter{};
    std::array<std::array<std::string, DriveTableColumns>, DriveTableRows> Cells{};
};

constexpr int DrivePageCount = 3;

// The tab caption of page 0..2.
[[nodiscard]] const char* DrivePageCaption(int page);
// The three module-level tables of the program run.
std::array<DriveTable, DrivePageCount>& TheDriveTables();

// Clears `table` and fills it with the drives of `inventory` of `driveType`.
void FillDriveTable(std::uint16_t driveType, DriveTable& table, const DriveInventory& inventory);

// Clears and fills the three tables from `inventory`.
void BuildDriveTables(std::array<DriveTable, DrivePageCount>& tables, const DriveInventory& inventory);

// Fills TheDriveTables() from TheDriveInventory().
void BuildDriveTables();

// What a double-click on a drive row hands to the tree analysis.
struct DriveSelection {
    char DriveLetter = 0;
    bool HasVolumeLabel = false;
    std::int64_t ClusterSize = 0;
    double UsedBytes = 1.0;       // never 0: it serves as a divisor
    std::string ClusterSizeText;  // the row's column-7 text, unchanged
    std::string MountPoint;       // where the drive's root lies in the file tree
};

// The module-level selection of the program run.
DriveSelection& TheDriveSelection();

// Fills `selection` from row `row` of `table`. Returns false, leaving
// `selection` unchanged, when the row holds no drive (its column-0 text has
// no second character).
[[nodiscard]] bool SelectDriveRow(const DriveTable& table, int row, const DriveInventory& inventory,
                                  DriveSelection& selection);

}  // namespace volmar
