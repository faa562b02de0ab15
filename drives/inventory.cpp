// placeholder until the inventory lands
#include "drives/inventory.h"
namespace volmar {
DriveInventory& TheDriveInventory() { static DriveInventory inv; return inv; }
void BuildDriveInventory(DriveInventory& inventory, const DriveServices&) { inventory = DriveInventory{}; }
void BuildDriveInventory() { TheDriveInventory() = DriveInventory{}; }
const DriveRecord* FindDrive(const DriveInventory&, char) { return nullptr; }
}
