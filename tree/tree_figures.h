// The TreeFigures: the seven figures of the current directory (after a scan
// the root, after a selection pass the selected directory) and of the branch
// below it, and the arithmetic that the scanner and the selection pass share
// to fill them.
//
// Every figure saturates: counts stop at the largest 64-bit value, byte sums
// at the largest 64-bit value as a real, and a size rounded up to whole
// clusters never wraps round. A sparse file of the largest size a file system
// allows, or the sum of many of them, so gives the largest figure instead of
// a negative one.
#pragma once

#include <cstdint>
#include <limits>

namespace volmar {

// The seven figures, each with the copy last shown, so that the window
// rewrites only what changed.
struct FigureValues {
    std::int64_t FilesAkt = 0;
    double BytesAkt = 0.0;
    double TatsBytesAkt = 0.0;
    std::int64_t AnhAeste = 0;
    std::int64_t FilesGes = 0;
    double BytesGes = 0.0;
    double TatsBytesGes = 0.0;
};

struct TreeFigures : FigureValues {
    FigureValues Shown;
};

// The largest value of a count, and of a byte sum (the largest 64-bit value
// as the nearest real).
inline constexpr std::int64_t MaxFigureCount = std::numeric_limits<std::int64_t>::max();
inline constexpr double MaxFigureBytes = 9223372036854775807.0;

// a + b, or the nearest limit of 64 bits when the sum lies beyond.
[[nodiscard]] std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b);
// a x b, or the nearest limit of 64 bits when the product lies beyond.
[[nodiscard]] std::int64_t SaturatingMultiply(std::int64_t a, std::int64_t b);
// sum + bytes, kept within 0..MaxFigureBytes.
[[nodiscard]] double SaturatingAddBytes(double sum, double bytes);

// Sets the seven figures to 0 and the shown copies to -1, so that the next
// display writes every figure.
void ResetFigures(TreeFigures& figures);

// What a file of `size` bytes occupies on a drive with clusters of
// `clusterSize` bytes; a cluster size of 0 (unknown, the CD-ROM drive) leaves
// the size as it is. A size whose rounding would pass the largest 64-bit
// value gives that value.
[[nodiscard]] std::int64_t ClusterRounded(std::int64_t clusterSize, std::int64_t size);

// Counts one file of `size` bytes: into the branch figures always, and into
// the current directory's own figures when `inCurrentDirectory`.
void AddFile(TreeFigures& figures, std::int64_t size, std::int64_t clusterSize, bool inCurrentDirectory);

// Counts one file of `size` bytes that takes `usage` bytes on disk, as a
// listing tells them (a saved scan of another program).
void AddFileUsage(TreeFigures& figures, std::int64_t size, std::int64_t usage, bool inCurrentDirectory);

// Adds the bytes on disk of one directory below the current one, as a
// listing tells them: to TatsBytesGes, and to TatsBytesAkt when it lies
// directly in the current directory.
void AddDirectoryUsage(TreeFigures& figures, std::int64_t usage, bool inCurrentDirectory);

// The bytes on disk of a listed entry (its 512-byte blocks), saturating.
struct DirectoryItem;
[[nodiscard]] std::int64_t ListedBytes(const DirectoryItem& item);

// Adds the cluster share of directories: one cluster for each of
// `directSubdirectories` to TatsBytesAkt, one for each of AnhAeste to
// TatsBytesGes, and one more there for a volume label. Nothing for a cluster
// size of 0.
void AddDirectoryClusters(TreeFigures& figures, std::int64_t directSubdirectories,
                          std::int64_t clusterSize, bool hasVolumeLabel);

// AnhAeste += 1, saturating (the scanner's running count of directories).
void CountDirectory(TreeFigures& figures);

}  // namespace volmar
