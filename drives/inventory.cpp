/*
 * Asks the drive services for the existing drives and turns each accepted letter into one record,
 * stored from index 1 on. The CD-ROM drive is recognised by its first letter and filled with fixed
 * values; the others are queried for label, sizes and cluster size. FindDrive then searches the
 * finished records, so it finds nothing until an inventory has been built.
 */
#include "drives/inventory.h"

#include <cctype>
#include <cstdint>

#include "drives/drive_services.h"
#include "drives/saturating.h"

namespace volmar {

namespace {

constexpr const char* CdRomLabel = " ** CDROM **";

char UpperLetter(char letter)
{
    // toupper is undefined for negative values, which a plain char above 127 can be.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

}  // namespace

// One object for the whole run, empty at first. A rebuild overwrites its records in place, so a
// pointer from FindDrive then shows the new contents.
DriveInventory& TheDriveInventory()
{
    static DriveInventory inventory;
    return inventory;
}

void BuildDriveInventory(DriveInventory& inventory, const DriveQueries& queries)
{
    inventory = DriveInventory{};
    const DriveList list = queries.ListExistingDrives();
    CdRomInfo cdRom;
    const bool cdRomPresent = queries.QueryCdRomDrives(cdRom);

    for (const char listed : list.Letters) {
        const char letter = UpperLetter(listed);
        if (letter < 'C' || letter > 'Z')
            continue; // A: and B: are never surveyed
        // Index 0 stays unused, so 27 entries hold at most 26 records. C to Z needs 24; the test
        // matters if the list repeats letters.
        if (inventory.Count + 1 >= static_cast<int>(inventory.Entries.size()))
            break;
        inventory.Count = static_cast<std::uint8_t>(inventory.Count + 1);
        DriveRecord& drive = inventory.Entries[inventory.Count];
        drive.Letter = letter;
        drive.MountPoint = queries.MountPointOf(letter);

        if (cdRomPresent && letter == UpperLetter(cdRom.FirstLetter)) {
            drive.Kind = 3;
            drive.DriveType = DriveKindRemovable;
            drive.Label = CdRomLabel;
            drive.HasLabel = true;
            continue; // sizes and cluster size stay 0
        }

        drive.Kind = 1;
        drive.DriveType = queries.GetDriveKind(letter);
        // The label is kept whole: Linux labels are not in the 8.3 form that
        // once had to be cut to 12 characters.
        drive.Label = queries.GetVolumeLabel(letter);
        // The two placeholder texts stay in Label for display but do not count as a label.
        drive.HasLabel = !drive.Label.empty() && drive.Label != "(ohne)" && drive.Label != "???";
        // Sizes are asked by number, A being 1, so C gives 3; the other queries take the letter.
        const int driveNumber = letter - 'A' + 1;
        drive.TotalBytes = queries.GetTotalBytes(driveNumber);
        drive.FreeBytes = queries.GetFreeBytes(driveNumber);
        drive.UsedBytes = SaturatingSubtract(drive.TotalBytes, drive.FreeBytes);
        drive.ClusterSize = queries.GetClusterSize(letter);
    }
}

void BuildDriveInventory()
{
    BuildDriveInventory(TheDriveInventory(), SystemDriveServices());
}

// Accepts either case, since stored letters are upper case. The pointer belongs to `inventory` and
// must not outlive it.
const DriveRecord* FindDrive(const DriveInventory& inventory, char letter)
{
    const char upper = UpperLetter(letter);
    for (int e = 1; e <= inventory.Count; ++e)
        if (inventory.Entries[static_cast<std::size_t>(e)].Letter == upper)
            return &inventory.Entries[static_cast<std::size_t>(e)];
    return nullptr;
}

}  // namespace volmar
