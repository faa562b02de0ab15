/*
 * Adds files and directories into one TreeFigures that the caller owns and passes to each call.
 * Whatever enters the current directory's sums (Akt) enters the branch sums (Ges) too, except in
 * the directory cluster step, which computes the two separately. That step reads the running
 * directory count, so it belongs after the last CountDirectory, and a second call would add the
 * clusters again.
 */
#include "tree/tree_figures.h"

#include "drives/format.h"
#include "listing/directory_listing.h"

namespace volmar {

void ResetFigures(TreeFigures& figures)
{
    figures = TreeFigures{};
}

ByteSum ClusterRounded(std::int64_t clusterSize, std::int64_t size)
{
    return ByteSum::RoundedUp(clusterSize, size);
}

void AddFile(TreeFigures& figures, std::int64_t size, std::int64_t clusterSize, bool inCurrentDirectory)
{
    // Rounding each file before summing matters: with 4096-byte clusters, two files of 1 byte take
    // 8192 bytes, not 4096.
    AddFileUsage(figures, size, ClusterRounded(clusterSize, size), inCurrentDirectory);
}

void AddDirectoryUsage(TreeFigures& figures, ByteSum usage, bool inCurrentDirectory)
{
    if (inCurrentDirectory)
        figures.TatsBytesAkt += usage;
    figures.TatsBytesGes += usage;
}

ByteSum ListedBytes(const DirectoryItem& item)
{
    // For example, 8 blocks give 4096 bytes.
    return ByteSum::Product(item.Blocks, 512);
}

void AddFileUsage(TreeFigures& figures, std::int64_t size, ByteSum usage, bool inCurrentDirectory)
{
    const ByteSum rounded = usage;
    if (inCurrentDirectory) {
        figures.FilesAkt = SaturatingAdd(figures.FilesAkt, 1);
        figures.BytesAkt += size;
        figures.TatsBytesAkt += rounded;
    }
    figures.FilesGes = SaturatingAdd(figures.FilesGes, 1);
    figures.BytesGes += size;
    figures.TatsBytesGes += rounded;
}

void AddRecordedFiles(TreeFigures& figures, std::int64_t count, std::int64_t size, ByteSum usage,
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
    // A negative count becomes 0 here, since a plain cast to unsigned would turn it into a huge
    // factor.
    const auto count = [](std::int64_t n) { return n > 0 ? static_cast<std::uint64_t>(n) : 0; };
    figures.TatsBytesAkt += ByteSum::Product(count(directSubdirectories), count(clusterSize));
    // With 4096-byte clusters, 3 direct subdirectories, AnhAeste 10 and a label, Akt gains 12288
    // and Ges 40960 + 4096 = 45056.
    figures.TatsBytesGes += ByteSum::Product(count(figures.AnhAeste), count(clusterSize));
    if (hasVolumeLabel)
        figures.TatsBytesGes += clusterSize;
}

void CountDirectory(TreeFigures& figures)
{
    figures.AnhAeste = SaturatingAdd(figures.AnhAeste, 1);
}

}  // namespace volmar
