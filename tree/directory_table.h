// The DirectoryTable that one scan fills: every directory of a drive in
// depth-first pre-order, each with its parent, its level and its whole name.
// The TreeFigures that go with it live in tree/tree_figures.h.
//
// The table grows in blocks, so it costs 24 bytes a directory plus the bytes
// of its name; files are not stored. Each entry also knows its next sibling,
// which the tree lines and the branch ends need. A scan of this machine's
// drives also keeps where each directory lies (device and inode, 16 bytes
// more), so that an action on a directory can make sure it is still the one
// scanned. A branch can be taken out, or read again and put in place of the
// old one; the entries after it then move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tree/tree_figures.h"

namespace volmar {

// "No parent" (the root) and "no next sibling"; neither can be an index,
// since a table holds fewer entries.
inline constexpr std::uint32_t NoParent = 0xFFFFFFFFu;
inline constexpr std::uint32_t NoSibling = 0xFFFFFFFFu;

// Capacity of the tree window's table: far above any real drive. The limit
// still exists so that a runaway tree (a loop of bind mounts, a fuzzer's
// disk) ends in a notice instead of exhausting memory.
inline constexpr std::uint32_t DefaultMaxDirectories = 100'000'000u;
// Largest capacity a table accepts.
inline constexpr std::uint32_t MaxDirectoriesLimit = 0xFFFFFF00u;

struct DirEntry {
    std::uint32_t Parent = NoParent;
    std::uint32_t Depth = 1;             // the root has 1
    std::uint32_t NextSibling = NoSibling;
    std::uint32_t NameLength = 0;
    const char* NameData = nullptr;      // owned by the table
};

// Where a directory lies: its device and inode as the scan met it; 0 and 0
// when not known (the root, a saved scan).
struct DirIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
};

class DirectoryTable final {
public:
    // `maxDirectories`: how many directories below the root the table takes
    // (the old table's MaxDirectories); clamped to 0..MaxDirectoriesLimit.
    explicit DirectoryTable(std::uint32_t maxDirectories = DefaultMaxDirectories);
    ~DirectoryTable();
    DirectoryTable(const DirectoryTable&) = delete;
    DirectoryTable& operator=(const DirectoryTable&) = delete;

    // Empties the table and puts in the root entry: `rootName` is the drive
    // designation ("C:") or the directory named to the report program;
    // `rootReadPath` is where the root lies in the file tree; `separator`
    // goes between the names of a shown path (DisplaySeparator).
    void Reset(std::string_view rootName, std::string rootReadPath, char separator = '\\');

    // Index of the last entry in use: 0 when only the root exists, so it is
    // the number of directories below the root.
    [[nodiscard]] std::uint32_t Count() const { return m_count; }
    [[nodiscard]] std::uint32_t MaxDirectories() const { return m_maxDirectories; }
    [[nodiscard]] bool HasRoom() const { return m_count < m_maxDirectories; }

    // Whether the scan met a directory it could not record because the table
    // was full; a result cut short must be told to the user.
    [[nodiscard]] bool IsFull() const { return m_full; }
    void MarkFull() { m_full = true; }

    // Appends a directory below `parent`, which must be the last entry or one
    // of its ancestors (pre-order). Needs HasRoom(). Returns its index.
    std::uint32_t Append(std::uint32_t parent, std::string_view name);

    [[nodiscard]] const DirEntry& Entry(std::uint32_t i) const
    {
        return m_blocks[i >> BlockShift][i & BlockMask];
    }
    [[nodiscard]] std::uint32_t Parent(std::uint32_t i) const { return Entry(i).Parent; }
    [[nodiscard]] std::uint32_t Depth(std::uint32_t i) const { return Entry(i).Depth; }
    [[nodiscard]] std::uint32_t NextSibling(std::uint32_t i) const { return Entry(i).NextSibling; }
    [[nodiscard]] std::string_view Name(std::uint32_t i) const
    {
        const DirEntry& e = Entry(i);
        return {e.NameData, e.NameLength};
    }

    [[nodiscard]] const std::string& RootReadPath() const { return m_rootReadPath; }
    // What goes between the names of a shown path: "\\" after a drive's "C:",
    // "/" below the root of a saved scan, which is a path as it was written.
    [[nodiscard]] char DisplaySeparator() const { return m_displaySeparator; }

    // Records where entry `i` lies; the first call makes room for all.
    void SetIdentity(std::uint32_t i, std::uint64_t device, std::uint64_t inode);
    // Where entry `i` lies; zeros when not recorded.
    [[nodiscard]] DirIdentity Identity(std::uint32_t i) const;

    // The last entry of the branch of `i` (i itself when nothing lies below).
    [[nodiscard]] std::uint32_t BranchEnd(std::uint32_t i) const;

    // Takes entry `i` (not the root) and its whole branch out of the table;
    // the entries after it move up, parents and siblings renumbered. The
    // names stay in the table's storage.
    void RemoveBranch(std::uint32_t i);

    // Puts the directories below the root of `branch` in place of those
    // below entry `i`, with their identities; entry `i` stays. false, with
    // nothing changed, when the table has no room for them.
    [[nodiscard]] bool ReplaceBelow(std::uint32_t i, const DirectoryTable& branch);

    // Bytes the table holds for its entries and names.
    [[nodiscard]] std::size_t MemoryBytes() const;

private:
    static constexpr unsigned BlockShift = 12;
    static constexpr std::uint32_t BlockSize = 1u << BlockShift;
    static constexpr std::uint32_t BlockMask = BlockSize - 1;
    static constexpr std::size_t NameBlockSize = 64 * 1024;

    const char* StoreName(std::string_view name);
    DirEntry& MutableEntry(std::uint32_t i) { return m_blocks[i >> BlockShift][i & BlockMask]; }
    DirIdentity* IdentitySlot(std::uint32_t i) const;
    // Makes the identity blocks, all zero, for every entry there is.
    void KeepIdentities();
    // Moves the entries from `from` to the last by `shift` places (either
    // way), renumbering every link into that part; the blocks must be
    // there. Of the entries before `before`, which keep their place, the
    // next-sibling links into that part are renumbered too.
    void ShiftTail(std::uint32_t from, std::int64_t shift, std::uint32_t before);
    void RestoreAppendState();
    void EnsureBlocks(std::uint32_t lastIndex);

    std::uint32_t m_maxDirectories;
    std::uint32_t m_count = 0;
    bool m_full = false;
    std::vector<std::unique_ptr<DirEntry[]>> m_blocks;
    // Parallel to m_blocks once any identity is recorded; empty before.
    std::vector<std::unique_ptr<DirIdentity[]>> m_identityBlocks;
    std::vector<std::unique_ptr<char[]>> m_nameBlocks;
    std::size_t m_nameBytesHeld = 0;
    char* m_nameCursor = nullptr;
    std::size_t m_nameRoom = 0;
    // The last entry appended at each depth: the previous sibling of the next
    // entry at that depth when both have the same parent.
    std::vector<std::uint32_t> m_lastAtDepth;
    std::string m_rootReadPath;
    char m_displaySeparator = '\\';
};

}  // namespace volmar
