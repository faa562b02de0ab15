// The scan request of a drive: what the tree window and the report program
// hand to the scanner for the drive the user picked, built in one place so
// that both scan a drive alike.
#pragma once

#include "drives/drive_tables.h"
#include "drives/inventory.h"
#include "tree/scanner.h"

namespace volmar {

// The scan of the drive a double-click selected: root name "C:" (":" when
// the selection names no letter), the drive's mount point, its cluster size
// and label flag, and its used bytes as the divisor of the per-cent
// headline, 1 when they are not above 0, so that the divisor is never 0. A
// drive that did not answer the survey of `inventory` is marked unreachable:
// it is not read at all.
[[nodiscard]] ScanRequest DriveScanRequest(const DriveSelection& selection, const DriveInventory& inventory);

// The same for a drive of the inventory, as a double-click on its row would
// select it.
[[nodiscard]] ScanRequest DriveScanRequest(const DriveRecord& drive);

// Why the tree of a scan is empty, in German, for the tree window's path
// panel: "Laufwerk C: antwortet nicht" for a drive that did not answer (the
// survey found it so, or its root did not answer in time), "Laufwerk C: ist
// nicht lesbar: Zugriff verweigert" and the like for a root that could not be
// opened. Empty when the root was read.
[[nodiscard]] std::string RootProblemText(const ScanRequest& request, const ScanOutcome& outcome);

}  // namespace volmar
