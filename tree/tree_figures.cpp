#include "tree/tree_figures.h"

#include "tree/directory_listing.h"

#include "drives/format.h"

namespace volmar {

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t SaturatingMultiply(std::int64_t a, std::int64_t b)
{
    std::int64_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product))
        return product;
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
}

double SaturatingAddBytes(double sum, double bytes)
{
    const double result = sum + bytes;
    if (!(result >= 0.0))
        return 0.0; // also a NaN, which no real sum gives
    return result > MaxFigureBytes ? MaxFigureBytes : result;
}

void ResetFigures(TreeFigures& figures)
{
    static_cast<FigureValues&>(figures) = FigureValues{};
    figures.Shown = FigureValues{-1, -1.0, -1.0, -1, -1, -1.0, -1.0};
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
    const auto bytes = static_cast<double>(usage);
    if (inCurrentDirectory)
        figures.TatsBytesAkt = SaturatingAddBytes(figures.TatsBytesAkt, bytes);
    figures.TatsBytesGes = SaturatingAddBytes(figures.TatsBytesGes, bytes);
}

std::int64_t ListedBytes(const DirectoryItem& item)
{
    constexpr std::uint64_t MaxBlocks = static_cast<std::uint64_t>(MaxFigureCount) / 512;
    return item.blocks > MaxBlocks ? MaxFigureCount : static_cast<std::int64_t>(item.blocks * 512);
}

void AddFileUsage(TreeFigures& figures, std::int64_t size, std::int64_t usage, bool inCurrentDirectory)
{
    const auto bytes = static_cast<double>(size);
    const auto rounded = static_cast<double>(usage);
    if (inCurrentDirectory) {
        figures.FilesAkt = SaturatingAdd(figures.FilesAkt, 1);
        figures.BytesAkt = SaturatingAddBytes(figures.BytesAkt, bytes);
        figures.TatsBytesAkt = SaturatingAddBytes(figures.TatsBytesAkt, rounded);
    }
    figures.FilesGes = SaturatingAdd(figures.FilesGes, 1);
    figures.BytesGes = SaturatingAddBytes(figures.BytesGes, bytes);
    figures.TatsBytesGes = SaturatingAddBytes(figures.TatsBytesGes, rounded);
}

void AddDirectoryClusters(TreeFigures& figures, std::int64_t directSubdirectories,
                          std::int64_t clusterSize, bool hasVolumeLabel)
{
    if (clusterSize <= 0)
        return;
    figures.TatsBytesAkt = SaturatingAddBytes(
        figures.TatsBytesAkt, static_cast<double>(SaturatingMultiply(directSubdirectories, clusterSize)));
    figures.TatsBytesGes = SaturatingAddBytes(
        figures.TatsBytesGes, static_cast<double>(SaturatingMultiply(figures.AnhAeste, clusterSize)));
    if (hasVolumeLabel)
        figures.TatsBytesGes = SaturatingAddBytes(figures.TatsBytesGes, static_cast<double>(clusterSize));
}

void CountDirectory(TreeFigures& figures)
{
    figures.AnhAeste = SaturatingAdd(figures.AnhAeste, 1);
}

}  // namespace volmar
