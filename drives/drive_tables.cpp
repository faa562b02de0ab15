#include "drives/drive_tables.h"

#include <algorithm>

#include "drives/format.h"

namespace volmar {

namespace {

constexpr const char* PageCaptions[DrivePageCount] = {
    "Standard Laufwerke", "Virtuelle Laufwerke", "Entnehmbare Medien"};
constexpr std::uint16_t PageTypes[DrivePageCount] = {3, 4, 2};

constexpr const char* ColumnHeaders[DriveTableColumns] = {
    " Lw  ", " Bezeichnung ", "   Gesamtgröße ", "   Belegt sind ",
    " in % ", "   Frei sind   ", " in % ", " Clustergröße "};
constexpr int ColumnWidths[DriveTableColumns] = {3, 12, 14, 14, 5, 14, 5, 13};

// The widths were made for figures of at most ten digits. Today's drives
// have more, and a figure as wide as its column would touch the figure
// before it (the text report joins cells with nothing), so such a column is
// widened on its page to keep one blank in front of every text. Labels were
// at most 12 characters; a longer one widens its column the same way.
template <typename Texts>
int FittedColumnWidth(int column, int count, const Texts& texts)
{
    const int width = ColumnWidths[column];
    if (column == 0)
        return width;
    int longest = 0;
    for (int r = 1; r <= count; ++r)
        longest = std::max(longest, static_cast<int>(Utf8Length(
                                        texts[static_cast<std::size_t>(r)][static_cast<std::size_t>(column)])));
    const bool tooWide = column == 1 ? longest > width : longest >= width;
    return tooWide ? longest + 1 : width;
}

// A drive's share in per cent, held within 0..100: a file system that
// reports more free bytes than it holds (some FUSE and network file systems
// do) or a volume without size must not show -50% or 500%.
std::string DriveShare(std::int64_t total, std::int64_t part)
{
    return FormatThousands(std::clamp<std::int64_t>(PercentOf(total, part), 0, 100)) + "%";
}

}  // namespace

const char* DrivePageCaption(int page)
{
    return page >= 0 && page < DrivePageCount ? PageCaptions[page] : "";
}

std::array<DriveTable, DrivePageCount>& TheDriveTables()
{
    static std::array<DriveTable, DrivePageCount> tables;
    return tables;
}

void FillDriveTable(std::uint16_t driveType, DriveTable& table, const DriveInventory& inventory)
{
    table = DriveTable{};
    for (int c = 0; c < DriveTableColumns; ++c)
        table.Cells[0][static_cast<std::size_t>(c)] = ColumnHeaders[c];

    std::array<std::array<std::string, DriveTableColumns>, DriveTableRows> texts{};
    for (int e = 1; e <= inventory.Count; ++e) {
        const DriveRecord& drive = inventory.Entries[static_cast<std::size_t>(e)];
        if (drive.DriveType != driveType)
            continue;
        const int r = table.Count + 1;
        if (r >= DriveTableRows)
            break;
        table.Count = static_cast<std::uint8_t>(r);
        const auto row = static_cast<std::size_t>(r);
        table.RowClusterSize[row] = drive.ClusterSize;
        table.RowHasLabel[row] = drive.HasLabel;
        table.RowUsedBytes[row] = static_cast<double>(drive.UsedBytes);
        table.RowLetter[row] = drive.Letter;
        texts[row] = {
            std::string(1, drive.Letter) + ":",
            drive.Label,
            FormatThousands(drive.TotalBytes),
            FormatThousands(drive.UsedBytes),
            DriveShare(drive.TotalBytes, drive.UsedBytes),
            FormatThousands(drive.FreeBytes),
            DriveShare(drive.TotalBytes, drive.FreeBytes),
            FormatThousands(drive.ClusterSize),
        };
    }
    for (int c = 0; c < DriveTableColumns; ++c) {
        const auto column = static_cast<std::size_t>(c);
        for (int r = 1; r <= table.Count; ++r) {
            const auto row = static_cast<std::size_t>(r);
            table.Cells[row][column] = PadLeft(texts[row][column], FittedColumnWidth(c, table.Count, texts));
        }
    }
}

void BuildDriveTables(std::array<DriveTable, DrivePageCount>& tables, const DriveInventory& inventory)
{
    for (int page = 0; page < DrivePageCount; ++page)
        FillDriveTable(PageTypes[page], tables[static_cast<std::size_t>(page)], inventory);
}

void BuildDriveTables()
{
    BuildDriveTables(TheDriveTables(), TheDriveInventory());
}

DriveSelection& TheDriveSelection()
{
    static DriveSelection selection;
    return selection;
}

bool SelectDriveRow(const DriveTable& table, int row, const DriveInventory& inventory,
                    DriveSelection& selection)
{
    if (row < 0 || row >= DriveTableRows || row > table.Count)
        return false;
    const auto r = static_cast<std::size_t>(row);
    const std::string& letterText = table.Cells[r][0];
    if (row == 0 || letterText.size() < 2)
        return false;
    const char letter = letterText[1];
    selection.ClusterSize = table.RowClusterSize[r];
    selection.ClusterSizeText = table.Cells[r][7];
    selection.HasVolumeLabel = table.RowHasLabel[r];
    selection.UsedBytes = table.RowUsedBytes[r] == 0.0 ? 1.0 : table.RowUsedBytes[r];
    selection.DriveLetter = letter;
    const DriveRecord* drive = FindDrive(inventory, letter);
    selection.MountPoint = drive ? drive->MountPoint : std::string();
    return true;
}

}  // namespace volmar
