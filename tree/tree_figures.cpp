#include "tree/tree_figures.h"

#include "drives/format.h"
#include "listing/directory_listing.h"

namespace volmar {

void ResetFigures(TreeFigures& figures)
{
    figures = TreeFigures{};
}

std::int64_t ClusterRounded(std::int64_t clusterSize, std::int64_t size)
{
    if (clusterSize <= 0 || size <= 0)
        return size;
    return RoundUpToMultiple(clusterSize, size);
}

void AddFile(TreeFigures& figures, std::int64_t size, std::int64_t clusterSize, bool inCurrentDirectory)
{
    AddFileUsage(figures, size, ClusterRounded(clusterSize, size), inCurrentDirectory);
}

void AddDirectoryUsage(TreeFigures& figures, std::int64_t usage, bool inCurrentDirectory)
{
    if (inCurrentDirectory)
        figures.TatsBytesAkt += usage;
    figures.TatsBytesGes += usage;
}

std::int64_t ListedBytes(const DirectoryItem& item)
{
    constexpr std::uint64_t MaxBlocks = static_cast<std::uint64_t>(MaxFigureCount) / 512;
    return item.Blocks > MaxBlocks ? MaxFigureCount : static_cast<std::int64_t>(item.Blocks * 512);
}

void AddFileUsage(TreeFigures& figures, std::int64_t size, std::int64_t usage, bool inCurrentDirectory)
{
    const std::int64_t rounded = usage;
    if (inCurrentDirectory) {
        figures.FilesAkt = SaturatingAdd(figures.FilesAkt, 1);
        figures.BytesAkt += size;
        figures.TatsBytesAkt += rounded;
    }
    figures.FilesGes = SaturatingAdd(figures.FilesGes, 1);
    figures.BytesGes += size;
    figures.TatsBytesGes += rounded;
}

void AddRecordedFiles(TreeFigures& figures, std::int64_t count, std::int64_t size, std::int64_t usage,
                      bool inCurrentDirectory)
{
    if (inCurrentDirectory) {
        figures.FilesAkt = SaturatingAdd(figures.FilesAkt, count);
        figures.BytesAkt += size;
        figures.TatsBytesAkt += usage;
    }
    figures.FilesGes = SaturatingAdd(figures.FilesGes, count);
    figures.BytesGes += size;
    figures.TatsBytesGes += usage;
}

void AddDirectoryClusters(TreeFigures& figures, std::int64_t directSubdirectories,
                          std::int64_t clusterSize, bool hasVolumeLabel)
{
    if (clusterSize <= 0)
        return;
    figures.TatsBytesAkt += SaturatingMultiply(directSubdirectories, clusterSize);
    figures.TatsBytesGes += SaturatingMultiply(figures.AnhAeste, clusterSize);
    if (hasVolumeLabel)
        figures.TatsBytesGes += clusterSize;
}

void CountDirectory(TreeFigures& figures)
{
    figures.AnhAeste = SaturatingAdd(figures.AnhAeste, 1);
}

}  // namespace volmar
