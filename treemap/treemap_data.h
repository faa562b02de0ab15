// What the picture of a scanned tree needs, kept by the scan itself: for
// every directory its own bytes on disk (those of its files, each rounded
// to whole clusters, and the cluster of each directory in it), its own
// bytes as stored, its own files, and its largest files by name. After the
// scan the sums of each branch.
//
// Memory is bounded: a directory keeps at most KeptFilesPerDirectory files
// (the largest), 24 bytes each and their names; all its other files are
// known only by their sums and are drawn as one tile. About 70 bytes a
// directory plus the kept files: the tree of a million files in 50,000
// directories costs some 32 MB.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tree/directory_table.h"
#include "tree/scanner.h"
#include "treemap/file_kinds.h"

namespace volmar {

inline constexpr std::uint32_t KeptFilesPerDirectory = 16;
// A directory's first files go into a small block; it moves to one of
// KeptFilesPerDirectory slots only when more come.
inline constexpr std::uint32_t FirstKeptBlock = 4;

struct KeptFile {
    std::int64_t Usage = 0;        // bytes on disk, as the figures count them
    std::uint64_t Inode = 0;       // as its directory's listing met it; 0 where not known
    std::uint32_t NameOffset = 0;  // into the names of the data
    std::uint16_t NameLength = 0;
    FileKind Kind = FileKind::Other;
};

class TreemapData final : public ScanObserver {
public:
    TreemapData();

    // The scan tells each file and directory (ScanObserver).
    void FileCounted(std::uint32_t directory, const DirectoryItem& item, std::int64_t usage) override;
    void DirectoryRecorded(std::uint32_t parent, std::uint32_t index, std::int64_t usage) override;

    // Adds up the branches once the scan has ended; `table` is the table the
    // scan filled. Until then the branch figures are 0. No file may be told
    // after it.
    void Finish(const DirectoryTable& table);

    [[nodiscard]] std::uint32_t DirectoryCount() const { return static_cast<std::uint32_t>(m_ownUsage.size()); }
    [[nodiscard]] std::int64_t OwnUsage(std::uint32_t i) const { return m_ownUsage[i]; }
    [[nodiscard]] std::int64_t OwnSize(std::uint32_t i) const { return m_ownSize[i]; }
    [[nodiscard]] std::int64_t OwnFiles(std::uint32_t i) const { return m_ownFiles[i]; }
    [[nodiscard]] std::int64_t BranchUsage(std::uint32_t i) const { return m_branchUsage[i]; }
    [[nodiscard]] std::int64_t BranchSize(std::uint32_t i) const { return m_branchSize[i]; }
    [[nodiscard]] std::int64_t BranchFiles(std::uint32_t i) const { return m_branchFiles[i]; }
    // The subdirectories of `i` in table order (after Finish).
    [[nodiscard]] std::span<const std::uint32_t> Children(std::uint32_t i) const
    {
        return {m_childList.data() + m_childStart[i], m_childStart[i + 1] - m_childStart[i]};
    }
    [[nodiscard]] std::uint32_t Parent(std::uint32_t i) const { return m_parent[i]; }

    // The kept files of directory `i`, largest first.
    [[nodiscard]] std::uint32_t KeptCount(std::uint32_t i) const;
    [[nodiscard]] const KeptFile& Kept(std::uint32_t i, std::uint32_t n) const;
    [[nodiscard]] std::string_view KeptName(const KeptFile& file) const
    {
        return {m_names.data() + file.NameOffset, file.NameLength};
    }
    // Takes kept file `n` of directory `i` out (it went to the trash), with
    // its bytes on disk, its `size` as stored and its count from `i` and
    // every branch above it (after Finish).
    void RemoveKeptFile(std::uint32_t i, std::uint32_t n, std::int64_t size);
    // Takes the branch of directories `i` to `end` out (it went to the
    // trash), once `table` has taken it out too: its `parent` loses the
    // bytes `entryUsage` of the directory's own entry, the directories after
    // it move up, and the sums are made anew from `table`.
    void RemoveBranch(std::uint32_t i, std::uint32_t end, std::uint32_t parent, std::int64_t entryUsage,
                      const DirectoryTable& table);
    // Puts `branch`, the data of a new reading of directory `i` (finished
    // with its own table), in place of directories `i` to `oldEnd`, once
    // `table` holds that reading; the sums are made anew from `table`.
    void ReplaceBranch(std::uint32_t i, std::uint32_t oldEnd, const TreemapData& branch, const DirectoryTable& table);

    // Whether `i` kept every one of its files (it has no more than the
    // kept ones).
    [[nodiscard]] bool KeptAll(std::uint32_t i) const { return OwnFiles(i) <= KeptCount(i); }

    // Directories the scan could not read whole; set by whoever ran it.
    std::int64_t UnreadDirectories = 0;

    // Bytes held, for the benchmarks.
    [[nodiscard]] std::size_t MemoryBytes() const;

private:
    static constexpr std::uint32_t NoBlock = 0xFFFFFFFFu;
    void Grow(std::uint32_t index);
    void CompactNames();

    std::vector<std::int64_t> m_ownUsage;
    std::vector<std::int64_t> m_ownSize;
    std::vector<std::int64_t> m_ownFiles;
    std::vector<std::uint32_t> m_block;    // first slot of each directory's kept files
    std::vector<std::uint8_t> m_keptCount;
    std::vector<std::uint8_t> m_keptRoom;   // slots of each directory's block
    std::vector<KeptFile> m_kept;           // the blocks of all directories
    std::string m_names;
    std::size_t m_liveNameBytes = 0;
    std::vector<std::int64_t> m_branchUsage;
    std::vector<std::int64_t> m_branchSize;
    std::vector<std::int64_t> m_branchFiles;
    std::vector<std::uint32_t> m_parent;
    std::vector<std::uint32_t> m_childStart; // DirectoryCount() + 1 offsets into m_childList
    std::vector<std::uint32_t> m_childList;
};

}  // namespace volmar
