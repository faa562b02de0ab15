// The TreeFigures: the seven figures of the current directory (after a scan
// the root, after a selection pass the selected directory) and of the branch
// below it, and the arithmetic that the scanner and the selection pass share
// to fill them.
//
// Counts stop at the largest 64-bit value, and a size rounded up to whole
// clusters never wraps round. Byte sums are exact integers (ByteSum): two
// sparse files of the largest size a file system allows add up to the last
// byte, and only a sum beyond 2^128 - 1 stops at that limit.
#pragma once

#include <cstdint>

#include "drives/saturating.h"

namespace volmar {

// The seven figures, each with the copy last shown, so that the window
// rewrites only what changed.
struct FigureValues {
    std::int64_t FilesAkt = 0;
    ByteSum BytesAkt;
    ByteSum TatsBytesAkt;
    std::int64_t AnhAeste = 0;
    std::int64_t FilesGes = 0;
    ByteSum BytesGes;
    ByteSum TatsBytesGes;
};

// `Shown` holds the value of each figure last shown; `ShownMask` has bit f
// (Figure f, in the order above) set once figure f was shown at all, so that
// no value, not even the largest sum, passes for one already on screen.
struct TreeFigures : FigureValues {
    FigureValues Shown;
    unsigned ShownMask = 0;
};

// The largest value of a count.
inline constexpr std::int64_t MaxFigureCount = Int64Max;

// Sets the seven figures to 0 and marks none of them shown, so that the next
// display writes every figure.
void ResetFigures(TreeFigures& figures);

// What a file of `size` bytes occupies on a drive with clusters of
// `clusterSize` bytes: the smallest multiple of the cluster that is at least
// the size, exact also where it passes the largest 64-bit value. A cluster
// size of 0 (unknown, the CD-ROM drive) leaves the size as it is.
[[nodiscard]] ByteSum ClusterRounded(std::int64_t clusterSize, std::int64_t size);

// Counts one file of `size` bytes: into the branch figures always, and into
// the current directory's own figures when `inCurrentDirectory`.
void AddFile(TreeFigures& figures, std::int64_t size, std::int64_t clusterSize, bool inCurrentDirectory);

// Counts one file of `size` bytes that takes `usage` bytes on disk, as a
// listing tells them (a saved scan of another program).
void AddFileUsage(TreeFigures& figures, std::int64_t size, ByteSum usage, bool inCurrentDirectory);

// Adds the bytes on disk of one directory below the current one, as a
// listing tells them: to TatsBytesGes, and to TatsBytesAkt when it lies
// directly in the current directory.
void AddDirectoryUsage(TreeFigures& figures, ByteSum usage, bool inCurrentDirectory);

// Counts what a saved scan recorded of a directory by its figures alone
// (ItemKind::Summary): `count` files of `size` bytes taking `usage` bytes.
void AddRecordedFiles(TreeFigures& figures, std::int64_t count, std::int64_t size, ByteSum usage,
                      bool inCurrentDirectory);

// The bytes on disk of a listed entry (its 512-byte blocks), exact.
struct DirectoryItem;
[[nodiscard]] ByteSum ListedBytes(const DirectoryItem& item);

// Adds the cluster share of directories: one cluster for each of
// `directSubdirectories` to TatsBytesAkt, one for each of AnhAeste to
// TatsBytesGes, and one more there for a volume label. Nothing for a cluster
// size of 0.
void AddDirectoryClusters(TreeFigures& figures, std::int64_t directSubdirectories,
                          std::int64_t clusterSize, bool hasVolumeLabel);

// AnhAeste += 1, saturating (the scanner's running count of directories).
void CountDirectory(TreeFigures& figures);

}  // namespace volmar
