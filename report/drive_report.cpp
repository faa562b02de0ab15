/*
 * Turns drive tables and mount facts into aligned plain text. Both printers go over their rows
 * twice, first to find the width of each column and then to write, since no cell can be padded
 * before the longest text of its column is known. Widths come from Utf8Length instead of the byte
 * size, so that a heading such as "Gerät" does not shift its column. DriveMountRows gathers the
 * rows that PrintMountTable formats.
 */
#include "report/drive_report.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "drives/drive_services.h"
#include "drives/format.h"
#include "tree/display_text.h"

namespace volmar {

namespace {

// Cells in columns as wide as their longest text, after one blank as the
// drive tables begin, two blanks between columns, no blanks at the end.
void PrintColumns(std::ostream& out, const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::size_t> widths;
    // Rows may differ in length: the width list only grows, to the longest row seen so far.
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], Utf8Length(row[c]));
    }
    for (const auto& row : rows) {
        std::string line = " ";
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // The width is at least the cell's own length, so the subtraction cannot wrap: in a
            // column 11 wide, a cell of 4 gets 7 + 2 = 9 blanks.
            if (c + 1 < row.size())
                line.append(widths[c] - Utf8Length(row[c]) + 2, ' ');
        }
        out << line << '\n';
    }
}

}  // namespace

void PrintDriveTables(std::ostream& out, const std::array<DriveTable, DrivePageCount>& tables)
{
    for (int page = 0; page < DrivePageCount; ++page) {
        const DriveTable& table = tables[static_cast<std::size_t>(page)];
        out << DrivePageCaption(page) << '\n';
        std::array<std::size_t, DriveTableColumns> widths{};
        // Row 0 is the header and the drives take rows 1 to Count, hence the "<=".
        for (int r = 0; r <= table.Count; ++r)
            for (int c = 0; c < DriveTableColumns; ++c)
                widths[static_cast<std::size_t>(c)] =
                    std::max(widths[static_cast<std::size_t>(c)],
                             Utf8Length(table.Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
        for (int r = 0; r <= table.Count; ++r) {
            std::string line;
            for (int c = 0; c < DriveTableColumns; ++c) {
                const std::string& cell = table.Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                line += cell;
                line.append(widths[static_cast<std::size_t>(c)] - Utf8Length(cell), ' ');
            }
            out << line << '\n';
        }
    }
}

std::vector<DriveMountRow> DriveMountRows(const DriveInventory& inventory, const DriveServices& services)
{
    std::vector<DriveMountRow> rows;
    // Inventory entries count from 1 as well. A drive without a mount gets no row, so the result
    // may be shorter than Count.
    for (int e = 1; e <= inventory.Count; ++e) {
        const char letter = inventory.Entries[static_cast<std::size_t>(e)].Letter;
        if (const MountEntry* mount = services.MountOf(letter))
            rows.push_back({letter, mount->MountPoint, mount->FsType, mount->Source});
    }
    return rows;
}

void PrintMountTable(std::ostream& out, const std::vector<DriveMountRow>& rows)
{
    std::vector<std::vector<std::string>> cells{{"Lw", "Einhängepunkt", "Dateisystem", "Gerät"}};
    // Names are made displayable before they are measured, so the widths fit the text that is
    // printed.
    for (const DriveMountRow& row : rows)
        cells.push_back({std::string(1, row.Letter) + ":", DisplayName(row.MountPoint), DisplayName(row.FsType),
                         DisplayName(row.Device)});
    out << "Einhängepunkte" << '\n';
    PrintColumns(out, cells);
}

}  // namespace volmar
