#include "tree/scan_request.h"

#include <cerrno>
#include <string>

#include "base/system_error.h"

namespace volmar {

namespace {

// A drive that did not answer when the drives were surveyed has its sizes
// recorded as -1 (its row shows "???").
bool DidNotAnswer(const DriveRecord& drive)
{
    return drive.TotalBytes < 0;
}

ScanRequest Build(const DriveSelection& selection, bool unreachable)
{
    ScanRequest request;
    request.RootName = selection.DriveLetter ? std::string(1, selection.DriveLetter) + ":" : std::string(":");
    request.RootReadPath = selection.MountPoint;
    request.ClusterSize = selection.ClusterSize;
    request.HasVolumeLabel = selection.HasVolumeLabel;
    // A drive that did not answer, or an empty one, has no used bytes to
    // divide by; the headline then counts against one byte.
    request.UsedBytes = selection.UsedBytes > 0.0 ? selection.UsedBytes : 1.0;
    request.Unreachable = unreachable;
    return request;
}

}  // namespace

ScanRequest DriveScanRequest(const DriveSelection& selection, const DriveInventory& inventory)
{
    const DriveRecord* drive = selection.DriveLetter ? FindDrive(inventory, selection.DriveLetter) : nullptr;
    return Build(selection, drive && DidNotAnswer(*drive));
}

ScanRequest DriveScanRequest(const DriveRecord& drive)
{
    DriveSelection selection;
    selection.DriveLetter = drive.Letter;
    selection.HasVolumeLabel = drive.HasLabel;
    selection.ClusterSize = drive.ClusterSize;
    selection.UsedBytes = static_cast<double>(drive.UsedBytes);
    selection.MountPoint = drive.MountPoint;
    return Build(selection, DidNotAnswer(drive));
}

std::string RootProblemText(const ScanRequest& request, const ScanOutcome& outcome)
{
    if (outcome.RootReadable)
        return std::string();
    const std::string drive = "Laufwerk " + request.RootName;
    // ECANCELED: the user ended the wait for a root that did not answer.
    if (request.Unreachable || outcome.RootError == ETIMEDOUT || outcome.RootError == ECANCELED)
        return drive + " antwortet nicht";
    if (outcome.RootError == 0)
        return drive + " ist nicht lesbar";
    return drive + " ist nicht lesbar: " + SystemErrorText(outcome.RootError);
}

}  // namespace volmar
