/*
 * Prints the drive tables page by page, reading each table twice: once to find the column widths,
 * once to write the padded rows.
 */
#include "tools/drive_report.h"

#include <algorithm>
#include <cstddef>

#include "drives/format.h"

namespace volmar {

void PrintDriveTables(std::ostream& out, const std::array<DriveTable, DrivePageCount>& tables)
{
    for (int page = 0; page < DrivePageCount; ++page) {
        const DriveTable& table = tables[static_cast<std::size_t>(page)];
        out << DrivePageCaption(page) << '\n';
        std::array<std::size_t, DriveTableColumns> widths{};
        // Row 0 is the header and the drives follow it, so the loop runs up to and including
        // Count; a table without drives still prints its header.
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
                // Utf8Length also measured the widths, so this difference cannot drop below zero.
                // The last column is padded too.
                line.append(widths[static_cast<std::size_t>(c)] - Utf8Length(cell), ' ');
            }
            out << line << '\n';
        }
    }
}

}  // namespace volmar
