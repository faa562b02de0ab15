#include "tree/branch_edit.h"

#include <algorithm>

#include "tree/tree_lines.h"

namespace volmar {

namespace {

// `count` less `taken`, never below 0; a count held at its largest value
// stays there.
std::int64_t CountLess(std::int64_t count, std::int64_t taken)
{
    if (count == MaxFigureCount)
        return count;
    return std::max<std::int64_t>(0, SaturatingSubtract(count, taken));
}

}  // namespace

BranchReading ReadBranch(const DirectoryTable& table, std::uint32_t i, const SelectionSettings& settings,
                         DirectoryLister& lister, ProgressSink& sink, ScanHost& host, ScanObserver* observer)
{
    const std::uint32_t below = table.BranchEnd(i) - i;
    const std::uint32_t room = table.MaxDirectories() - (table.Count() - below);
    BranchReading reading;
    reading.Table = std::make_unique<DirectoryTable>(room);
    ScanRequest request;
    // The display path of the directory leads the paths the progress shows.
    request.RootName = FullPath(table, i);
    request.RootReadPath = ReadPath(table, i);
    request.ClusterSize = settings.ClusterSize;
    request.HasVolumeLabel = settings.HasVolumeLabel;
    request.ListedUsage = settings.ListedUsage;
    request.KeepIdentities = true;
    request.Observer = observer;
    reading.Outcome = ScanDrive(request, *reading.Table, reading.Figures, lister, sink, host);
    return reading;
}

bool PutBranchInPlace(DirectoryTable& table, std::uint32_t i, const BranchReading& reading)
{
    if (!reading.Table || !reading.Outcome.RootReadable || reading.Outcome.Stopped || reading.Outcome.TableFull)
        return false;
    return table.ReplaceBelow(i, *reading.Table);
}

void SubtractBranch(TreeFigures& shown, const FigureValues& branch, const SelectionSettings& settings,
                    bool directlyBelow)
{
    shown.AnhAeste = CountLess(shown.AnhAeste, SaturatingAdd(branch.AnhAeste, 1));
    shown.FilesGes = CountLess(shown.FilesGes, branch.FilesGes);
    shown.BytesGes -= branch.BytesGes;
    // A pass counts the volume label's cluster into every branch; the one
    // above keeps its own.
    ByteSum occupied = branch.TatsBytesGes;
    const std::int64_t cluster = settings.ListedUsage ? 0 : std::max<std::int64_t>(settings.ClusterSize, 0);
    if (settings.HasVolumeLabel)
        occupied -= ByteSum(cluster);
    occupied += ByteSum(cluster);
    shown.TatsBytesGes -= occupied;
    if (directlyBelow)
        shown.TatsBytesAkt -= ByteSum(cluster);
}

}  // namespace volmar
