#include "tree/scan_request.h"

#include <string>

namespace volmar {

ScanRequest DriveScanRequest(const DriveSelection& selection)
{
    ScanRequest request;
    request.RootName = selection.DriveLetter ? std::string(1, selection.DriveLetter) + ":" : std::string(":");
    request.RootReadPath = selection.MountPoint;
    request.ClusterSize = selection.ClusterSize;
    request.HasVolumeLabel = selection.HasVolumeLabel;
    // A drive that did not answer, or an empty one, has no used bytes to
    // divide by; the headline then counts against one byte.
    request.UsedBytes = selection.UsedBytes > 0.0 ? selection.UsedBytes : 1.0;
    return request;
}

ScanRequest DriveScanRequest(const DriveRecord& drive)
{
    DriveSelection selection;
    selection.DriveLetter = drive.Letter;
    selection.HasVolumeLabel = drive.HasLabel;
    selection.ClusterSize = drive.ClusterSize;
    selection.UsedBytes = static_cast<double>(drive.UsedBytes);
    selection.MountPoint = drive.MountPoint;
    ScanRequest request = DriveScanRequest(selection);
    request.Unreachable = drive.TotalBytes < 0;  // did not answer the survey
    return request;
}

}  // namespace volmar
