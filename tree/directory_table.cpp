/*
 * Stores a directory tree as a flat pre-order array in fixed-size blocks, with name bytes in
 * separate storage that entries point into. Reset creates the root, and Append then adds
 * directories in walk order, linking siblings through the last entry seen at each depth. Because a
 * branch is one contiguous run of indices, RemoveBranch and ReplaceBelow find its end, shift the
 * tail, renumber the links and rebuild the append state. Identities sit in parallel blocks that
 * exist only once one is recorded or brought in with a branch.
 */
#include "tree/directory_table.h"

#include <algorithm>
#include <cstring>


namespace volmar {

DirectoryTable::DirectoryTable(std::uint32_t maxDirectories)
    : m_maxDirectories(std::min(maxDirectories, MaxDirectoriesLimit))
{
    // Entry 0 exists from here on, so lookups of the root and Append below it need no empty-table
    // case.
    Reset({}, {});
}

DirectoryTable::~DirectoryTable() = default;

// `rootName` must not view a name held by this table: the name blocks are freed before it is
// copied.
void DirectoryTable::Reset(std::string_view rootName, std::string rootReadPath, char separator)
{
    m_displaySeparator = separator;
    m_blocks.clear();
    m_identityBlocks.clear();
    m_nameBlocks.clear();
    m_nameBytesHeld = 0;
    m_nameCursor = nullptr;
    m_nameRoom = 0;
    m_lastAtDepth.assign(2, NoParent);
    m_full = false;
    m_count = 0;
    m_rootReadPath = std::move(rootReadPath);

    m_blocks.push_back(std::make_unique<DirEntry[]>(BlockSize));
    DirEntry& root = MutableEntry(0);
    root = DirEntry{};
    root.NameData = StoreName(rootName);
    root.NameLength = static_cast<std::uint32_t>(rootName.size());
    m_lastAtDepth[1] = 0;
}

const char* DirectoryTable::StoreName(std::string_view name)
{
    // A name is never split. With 10 bytes left, a 12-byte name starts a new 65536-byte block and
    // leaves room for 65524; the 10 bytes stay unused. Longer names than a block get one of their
    // own size.
    if (name.size() > m_nameRoom) {
        const std::size_t size = std::max(NameBlockSize, name.size());
        m_nameBlocks.push_back(std::make_unique<char[]>(size));
        m_nameBytesHeld += size;
        m_nameCursor = m_nameBlocks.back().get();
        m_nameRoom = size;
    }
    char* stored = m_nameCursor;
    if (!name.empty())
        std::memcpy(stored, name.data(), name.size());
    m_nameCursor += name.size();
    m_nameRoom -= name.size();
    return stored;
}

void DirectoryTable::EnsureBlocks(std::uint32_t lastIndex)
{
    // Index 4095 is the last in block 0; 4096 shifts to 1 and needs a second block. Growing the
    // vector moves only the block pointers, so entries keep their addresses.
    while ((lastIndex >> BlockShift) >= m_blocks.size())
        m_blocks.push_back(std::make_unique<DirEntry[]>(BlockSize));
    if (!m_identityBlocks.empty())
        while (m_identityBlocks.size() < m_blocks.size())
            m_identityBlocks.push_back(std::make_unique<DirIdentity[]>(BlockSize));
}

std::uint32_t DirectoryTable::Append(std::uint32_t parent, std::string_view name)
{
    const std::uint32_t index = m_count + 1;
    EnsureBlocks(index);

    const std::uint32_t depth = Depth(parent) + 1;
    DirEntry& entry = MutableEntry(index);
    entry.Parent = parent;
    entry.Depth = depth;
    entry.NextSibling = NoSibling;
    entry.NameData = StoreName(name);
    entry.NameLength = static_cast<std::uint32_t>(name.size());

    if (depth >= m_lastAtDepth.size())
        m_lastAtDepth.resize(depth + 1, NoParent);
    // The last entry at this depth may be a cousin below another parent, which is why the parents
    // are compared before linking.
    const std::uint32_t previous = m_lastAtDepth[depth];
    if (previous != NoParent && Parent(previous) == parent)
        MutableEntry(previous).NextSibling = index;
    m_lastAtDepth[depth] = index;

    m_count = index;
    return index;
}

void DirectoryTable::KeepIdentities()
{
    if (m_identityBlocks.empty()) {
        // The first block is what switches identities on: EnsureBlocks adds the others only when
        // this vector is not empty.
        m_identityBlocks.push_back(std::make_unique<DirIdentity[]>(BlockSize));
        EnsureBlocks(m_count);
    }
}

DirIdentity* DirectoryTable::IdentitySlot(std::uint32_t i) const
{
    if ((i >> BlockShift) >= m_identityBlocks.size())
        return nullptr;
    return &m_identityBlocks[i >> BlockShift][i & BlockMask];
}

void DirectoryTable::SetIdentity(std::uint32_t i, std::uint64_t device, std::uint64_t inode)
{
    if (m_identityBlocks.empty()) {
        // Unknown identities cost no memory as long as no real one has been recorded.
        if (device == 0 && inode == 0)
            return;
        KeepIdentities();
    }
    if (DirIdentity* slot = IdentitySlot(i))
        *slot = {device, inode};
}

DirIdentity DirectoryTable::Identity(std::uint32_t i) const
{
    const DirIdentity* slot = IdentitySlot(i);
    return slot ? *slot : DirIdentity{};
}

std::uint32_t DirectoryTable::BranchEnd(std::uint32_t i) const
{
    // With 1 below the root, 2 below 1, and 3 the next sibling of 1, the branch of 2 has no
    // sibling of its own, climbs to 1 and ends at 3 - 1 = 2.
    if (i == 0 || i >= m_count)
        return m_count;
    // The branch ends just before the next sibling of `i` or of its
    // nearest ancestor that has one.
    for (std::uint32_t a = i; a != 0; a = Parent(a)) {
        if (NextSibling(a) != NoSibling)
            return NextSibling(a) - 1;
    }
    return m_count;
}

namespace {

// `link` (a parent or a next sibling) after the entries from `from` on
// moved by `shift`; "none" stays.
std::uint32_t Moved(std::uint32_t link, std::uint32_t from, std::int64_t shift)
{
    // NoParent has the same value as NoSibling, so this test also keeps a root's parent link.
    if (link == NoSibling || link < from)
        return link;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(link) + shift);
}

}  // namespace

// Reads the old m_count, so callers update the count only afterwards. Depths stay as they are,
// since the tail keeps its ancestors.
void DirectoryTable::ShiftTail(std::uint32_t from, std::int64_t shift, std::uint32_t before)
{
    for (std::uint32_t j = 0; j < before; ++j) {
        DirEntry& e = MutableEntry(j);
        e.NextSibling = Moved(e.NextSibling, from, shift);
    }
    if (from > m_count)
        return;
    const bool identities = !m_identityBlocks.empty();
    auto moveOne = [&](std::uint32_t j) {
        const auto to = static_cast<std::uint32_t>(static_cast<std::int64_t>(j) + shift);
        DirEntry e = Entry(j);
        e.Parent = Moved(e.Parent, from, shift);
        e.NextSibling = Moved(e.NextSibling, from, shift);
        MutableEntry(to) = e;
        if (identities)
            *IdentitySlot(to) = *IdentitySlot(j);
    };
    // The direction keeps unread entries from being overwritten: moving down starts at the front,
    // moving up starts at the last entry.
    if (shift < 0) {
        for (std::uint32_t j = from; j <= m_count; ++j)
            moveOne(j);
    } else if (shift > 0) {
        for (std::uint32_t j = m_count + 1; j-- > from;)
            moveOne(j);
    }
}

void DirectoryTable::RestoreAppendState()
{
    // Append looks for the previous sibling among the last entries at each
    // depth; after a change those are the last entry and its ancestors.
    m_lastAtDepth.assign(Depth(m_count) + 1, NoParent);
    // Ends after the root, whose parent is NoParent.
    for (std::uint32_t p = m_count; p != NoParent; p = Parent(p))
        m_lastAtDepth[Depth(p)] = p;
}

void DirectoryTable::RemoveBranch(std::uint32_t i)
{
    if (i == 0 || i > m_count)
        return;
    const std::uint32_t end = BranchEnd(i);
    const std::uint32_t next = NextSibling(i);
    // The previous sibling now leads to the next one.
    for (std::uint32_t j = Parent(i); j < i; ++j) {
        // Pre-order puts a previous sibling between the parent and `i`. This link still holds the
        // old number of the next sibling; ShiftTail renumbers it below.
        DirEntry& e = MutableEntry(j);
        if (e.NextSibling == i)
            e.NextSibling = next;
    }
    // For a branch from 3 to 5 this is 3, so entry 6 moves to 3.
    const std::int64_t removed = static_cast<std::int64_t>(end) - i + 1;
    ShiftTail(end + 1, -removed, i);
    m_count -= static_cast<std::uint32_t>(removed);
    RestoreAppendState();
}

bool DirectoryTable::ReplaceBelow(std::uint32_t i, const DirectoryTable& branch)
{
    if (i > m_count)
        return false;
    const std::uint32_t end = BranchEnd(i);
    // With `i` 2, its branch ending at 5 and one new directory, the shift is 1 - 3 = -2: entry 6
    // moves to 4, right after the new entry 3.
    const std::int64_t shift = static_cast<std::int64_t>(branch.Count()) - (end - i);
    const std::int64_t count = static_cast<std::int64_t>(m_count) + shift;
    if (count > static_cast<std::int64_t>(m_maxDirectories))
        return false;
    if (!branch.m_identityBlocks.empty() && m_identityBlocks.empty())
        KeepIdentities();
    // Must come before the shift, which may write past the current last block.
    EnsureBlocks(static_cast<std::uint32_t>(count));
    // `i` itself is included, as its next sibling lies in the tail.
    ShiftTail(end + 1, shift, i + 1);
    const std::uint32_t depth = Depth(i);
    for (std::uint32_t m = 1; m <= branch.Count(); ++m) {
        const DirEntry& b = branch.Entry(m);
        DirEntry& e = MutableEntry(i + m);
        // The branch's root is 0, so its direct children get `i` as parent. For depth, a child at
        // 2 placed below an entry at 3 gets 2 - 1 + 3 = 4.
        e.Parent = b.Parent + i;
        e.Depth = b.Depth - 1 + depth;
        e.NextSibling = b.NextSibling == NoSibling ? NoSibling : b.NextSibling + i;
        // The bytes are copied, so `branch` may be destroyed afterwards.
        e.NameData = StoreName(branch.Name(m));
        e.NameLength = b.NameLength;
        if (DirIdentity* slot = IdentitySlot(i + m))
            *slot = branch.Identity(m);
    }
    m_count = static_cast<std::uint32_t>(count);
    RestoreAppendState();
    return true;
}

std::size_t DirectoryTable::MemoryBytes() const
{
    // Counts whole blocks, including slots not yet used and names of removed entries.
    return m_blocks.size() * BlockSize * sizeof(DirEntry)
           + m_blocks.capacity() * sizeof(std::unique_ptr<DirEntry[]>)
           + m_identityBlocks.size() * BlockSize * sizeof(DirIdentity)
           + m_nameBytesHeld + m_nameBlocks.capacity() * sizeof(std::unique_ptr<char[]>)
           + m_lastAtDepth.capacity() * sizeof(std::uint32_t);
}

}  // namespace volmar
