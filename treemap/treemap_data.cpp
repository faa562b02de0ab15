/*
 * Collects figures per directory while a scan reports files and directories, then turns them into
 * sums for whole branches. Vectors indexed by directory number, 0 being the root, hold the
 * figures; the largest files sit in blocks of one shared vector and their names in one shared
 * string, both reached by offsets. During the scan only the own figures change; Finish adds them
 * up along the table's parents, builds the child lists and packs both stores. Removing or
 * replacing a branch edits the own figures and runs Finish again.
 */
#include "treemap/treemap_data.h"

#include <algorithm>

#include "drives/saturating.h"

namespace volmar {

TreemapData::TreemapData()
{
    Grow(0); // the root
}

// Lengthens the vectors of own figures, blocks and parents together, so that one index is valid in
// all of them. It never shrinks them, and leaves out the branch sums, which Finish fills.
void TreemapData::Grow(std::uint32_t index)
{
    if (index < m_ownUsage.size())
        return;
    const std::size_t size = static_cast<std::size_t>(index) + 1;
    m_ownUsage.resize(size, 0);
    m_ownSize.resize(size, 0);
    m_ownFiles.resize(size, 0);
    m_block.resize(size, NoBlock);
    m_keptCount.resize(size, 0);
    m_keptRoom.resize(size, 0);
    m_parent.resize(size, NoParent);
}

void TreemapData::DirectoryRecorded(std::uint32_t parent, std::uint32_t index, std::int64_t usage)
{
    Grow(std::max(parent, index));
    m_parent[index] = parent;
    // The bytes of a directory's own entry lie in its parent, so they are charged there and not to
    // the new directory.
    m_ownUsage[parent] = SaturatingAdd(m_ownUsage[parent], usage);
}

void TreemapData::FileCounted(std::uint32_t directory, const DirectoryItem& item, std::int64_t usage)
{
    Grow(directory);
    m_ownUsage[directory] = SaturatingAdd(m_ownUsage[directory], usage);
    m_ownSize[directory] = SaturatingAdd(m_ownSize[directory], std::max<std::int64_t>(item.Size, 0));
    m_ownFiles[directory] = SaturatingAdd(m_ownFiles[directory], 1);

    // Kept are the largest few; a file no larger than the smallest of a
    // full set is not looked at again, so most files cost three additions.
    std::uint32_t count = m_keptCount[directory];
    // The count is tested first: a full set surely has a block, while m_block is still NoBlock for
    // a directory without files. A tie with the smallest is turned away too.
    if (count == KeptFilesPerDirectory && m_kept[m_block[directory] + count - 1].Usage >= usage)
        return;
    // The room is used up at 0 files and again at 4, so a block goes from none to 4 slots to 16.
    // After that the smallest file gives up its slot instead.
    if (count == m_keptRoom[directory] && count < KeptFilesPerDirectory) {
        // A block of its own, or a larger one; the smaller one stays behind.
        const std::uint32_t room = count == 0 ? FirstKeptBlock : KeptFilesPerDirectory;
        const auto block = static_cast<std::uint32_t>(m_kept.size());
        m_kept.resize(m_kept.size() + room);
        if (count > 0)
            std::copy_n(m_kept.begin() + m_block[directory], count, m_kept.begin() + block);
        m_block[directory] = block;
        m_keptRoom[directory] = static_cast<std::uint8_t>(room);
    }
    // Taken only now, as the resize above can move the whole vector.
    KeptFile* slots = m_kept.data() + m_block[directory];
    if (count == KeptFilesPerDirectory) {
        m_liveNameBytes -= slots[count - 1].NameLength;
        --count;
    }
    std::uint32_t at = count;
    // Smaller files move one slot down and equal ones stay ahead: 50 put into 80, 50, 30 moves
    // only the 30 and gives 80, 50, 50, 30.
    while (at > 0 && slots[at - 1].Usage < usage) {
        slots[at] = slots[at - 1];
        --at;
    }
    // NameLength has 16 bits, so a longer name is cut at 65,535 bytes.
    const std::size_t length = std::min<std::size_t>(item.Name.size(), 0xFFFF);
    if (m_names.size() + length > 0xFFFFFFFFu)
        CompactNames();
    KeptFile& file = slots[at];
    file.Usage = usage;
    file.Inode = item.Inode;
    file.NameOffset = static_cast<std::uint32_t>(std::min<std::size_t>(m_names.size(), 0xFFFFFFFFu - length));
    file.NameLength = static_cast<std::uint16_t>(length);
    file.Kind = FileKindOf(item.Name, item.Mode);
    m_names.append(item.Name.data(), length);
    m_liveNameBytes += length;
    // For a full set the count was lowered to 15 above, so it comes back to 16 here.
    m_keptCount[directory] = static_cast<std::uint8_t>(count + 1);
    // Names of files pushed out stay behind; once they are most of the
    // store it is written anew with the living ones alone.
    if (m_names.size() > (1u << 20) && m_names.size() > 4 * m_liveNameBytes)
        CompactNames();
}

// Copies the names that kept files still point to into a new string and sets each file's offset to
// the new place. Views handed out by KeptName before do not outlive it.
void TreemapData::CompactNames()
{
    std::string names;
    names.reserve(m_liveNameBytes);
    for (std::size_t d = 0; d < m_block.size(); ++d) {
        if (m_block[d] == NoBlock)
            continue;
        for (std::uint32_t n = 0; n < m_keptCount[d]; ++n) {
            KeptFile& file = m_kept[m_block[d] + n];
            const std::size_t offset = names.size();
            names.append(m_names, file.NameOffset, file.NameLength);
            file.NameOffset = static_cast<std::uint32_t>(offset);
        }
    }
    m_names.swap(names);
    // Counted afresh, because RemoveBranch and ReplaceBranch change the set of directories without
    // adjusting this sum.
    m_liveNameBytes = m_names.size();
}

// Works from the own figures alone, so it can run again after a branch was taken out or replaced.
// The entries must already line up with the table's numbers; Grow only adds empty ones at the end.
void TreemapData::Finish(const DirectoryTable& table)
{
    const std::uint32_t count = table.Count() + 1;
    Grow(count - 1);
    m_branchUsage = m_ownUsage;
    m_branchSize = m_ownSize;
    m_branchFiles = m_ownFiles;
    // Pre-order: every directory stands after its parent, so one walk from
    // the end adds each branch into its parent's.
    for (std::uint32_t i = count - 1; i > 0; --i) {
        const std::uint32_t p = table.Parent(i);
        m_parent[i] = p;
        m_branchUsage[p] = SaturatingAdd(m_branchUsage[p], m_branchUsage[i]);
        m_branchSize[p] = SaturatingAdd(m_branchSize[p], m_branchSize[i]);
        m_branchFiles[p] = SaturatingAdd(m_branchFiles[p], m_branchFiles[i]);
    }
    // A counting sort by parent. With parents 0, 1, 0 for directories 1 to 3 the counts add up to
    // the starts 0, 2, 3, 3, 3 and the list becomes 1, 3, 2: the root has 1 and 3, directory 1 has
    // 2.
    m_childStart.assign(static_cast<std::size_t>(count) + 1, 0);
    for (std::uint32_t i = 1; i < count; ++i)
        ++m_childStart[m_parent[i] + 1];
    for (std::uint32_t i = 0; i < count; ++i)
        m_childStart[i + 1] += m_childStart[i];
    m_childList.assign(count > 0 ? count - 1 : 0, 0);
    // The next free place of each parent's run; filling in rising order keeps the children in
    // table order.
    std::vector<std::uint32_t> fill(m_childStart.begin(), m_childStart.end() - 1);
    for (std::uint32_t i = 1; i < count; ++i)
        m_childList[fill[m_parent[i]]++] = i;
    CompactNames();
    // The scan is over: each directory's kept files move together, without
    // the slots left empty or behind, and the vectors give back their room.
    std::vector<KeptFile> kept;
    for (std::size_t d = 0; d < m_block.size(); ++d) {
        if (m_block[d] == NoBlock)
            continue;
        const auto block = static_cast<std::uint32_t>(kept.size());
        // Copied through the old block number, which may be overwritten only afterwards.
        kept.insert(kept.end(), m_kept.begin() + m_block[d], m_kept.begin() + m_block[d] + m_keptCount[d]);
        m_block[d] = block;
        m_keptRoom[d] = m_keptCount[d];
    }
    kept.shrink_to_fit();
    m_kept.swap(kept);
    for (auto* v : {&m_ownUsage, &m_ownSize, &m_ownFiles})
        v->shrink_to_fit();
    m_block.shrink_to_fit();
    m_keptCount.shrink_to_fit();
    m_keptRoom.shrink_to_fit();
    m_parent.shrink_to_fit();
}

std::uint32_t TreemapData::KeptCount(std::uint32_t i) const
{
    return m_keptCount[i];
}

const KeptFile& TreemapData::Kept(std::uint32_t i, std::uint32_t n) const
{
    // Unchecked: `n` must be below KeptCount(i), which also rules out a directory whose block is
    // NoBlock.
    return m_kept[m_block[i] + n];
}

// The size has to come from the caller, since a KeptFile holds only its bytes on disk. An index
// out of range changes nothing.
void TreemapData::RemoveKeptFile(std::uint32_t i, std::uint32_t n, std::int64_t size)
{
    if (i >= m_keptCount.size() || n >= m_keptCount[i])
        return;
    KeptFile* slots = m_kept.data() + m_block[i];
    const std::int64_t usage = slots[n].Usage;
    size = std::max<std::int64_t>(size, 0);
    m_liveNameBytes -= slots[n].NameLength;
    std::copy(slots + n + 1, slots + m_keptCount[i], slots + n);
    --m_keptCount[i];
    m_ownUsage[i] = std::max<std::int64_t>(m_ownUsage[i] - usage, 0);
    m_ownSize[i] = std::max<std::int64_t>(m_ownSize[i] - size, 0);
    m_ownFiles[i] = std::max<std::int64_t>(m_ownFiles[i] - 1, 0);
    // Climbs from `i` to the root and stops there, as the root has no parent to follow. Before
    // Finish the branch vectors are empty and the loop does nothing.
    for (std::uint32_t p = i; p < m_branchUsage.size(); p = m_parent[p]) {
        m_branchUsage[p] = std::max<std::int64_t>(m_branchUsage[p] - usage, 0);
        m_branchSize[p] = std::max<std::int64_t>(m_branchSize[p] - size, 0);
        m_branchFiles[p] = std::max<std::int64_t>(m_branchFiles[p] - 1, 0);
        if (p == 0)
            break;
    }
}

// Relies on pre-order, in which a branch is one unbroken run: taking out 3 to 5 makes directory 6
// the new 3. The root cannot be removed, and a parent must stand before its branch.
void TreemapData::RemoveBranch(std::uint32_t i, std::uint32_t end, std::uint32_t parent, std::int64_t entryUsage,
                               const DirectoryTable& table)
{
    if (i == 0 || end < i || end >= m_ownUsage.size() || parent >= i)
        return;
    m_ownUsage[parent] = std::max<std::int64_t>(m_ownUsage[parent] - std::max<std::int64_t>(entryUsage, 0), 0);
    const auto first = static_cast<std::ptrdiff_t>(i);
    const auto last = static_cast<std::ptrdiff_t>(end) + 1;
    const auto erase = [first, last](auto& v) { v.erase(v.begin() + first, v.begin() + last); };
    erase(m_ownUsage);
    erase(m_ownSize);
    erase(m_ownFiles);
    erase(m_block);
    erase(m_keptCount);
    erase(m_keptRoom);
    erase(m_parent);
    Finish(table); // parents, children and branch sums of the table as it is now
}

// Entry 0 of `branch` takes the place of `i`, and the run may get longer or shorter. The parent's
// own figures, with the entry of `i` in them, stay as they were.
void TreemapData::ReplaceBranch(std::uint32_t i, std::uint32_t oldEnd, const TreemapData& branch,
                                const DirectoryTable& table)
{
    const std::uint32_t count = branch.DirectoryCount();
    if (oldEnd < i || oldEnd >= m_ownUsage.size() || count == 0 || branch.m_block.size() < count)
        return;
    if (m_names.size() + branch.m_names.size() > 0xFFFFFFFFu)
        CompactNames();
    const auto first = static_cast<std::ptrdiff_t>(i);
    const auto last = static_cast<std::ptrdiff_t>(oldEnd) + 1;
    const auto splice = [first, last, count](auto& into, const auto& from) {
        into.erase(into.begin() + first, into.begin() + last);
        into.insert(into.begin() + first, from.begin(), from.begin() + count);
    };
    splice(m_ownUsage, branch.m_ownUsage);
    splice(m_ownSize, branch.m_ownSize);
    splice(m_ownFiles, branch.m_ownFiles);
    splice(m_keptCount, branch.m_keptCount);
    splice(m_keptRoom, branch.m_keptRoom);
    splice(m_parent, branch.m_parent); // made anew by Finish
    // The branch's kept files and their names go behind the others; the
    // old ones of the branch are left behind and dropped by Finish.
    const auto keptBase = static_cast<std::uint32_t>(m_kept.size());
    const auto nameBase = static_cast<std::uint32_t>(m_names.size());
    m_kept.insert(m_kept.end(), branch.m_kept.begin(), branch.m_kept.end());
    for (std::size_t k = keptBase; k < m_kept.size(); ++k)
        m_kept[k].NameOffset += nameBase;
    m_names += branch.m_names;
    std::vector<std::uint32_t> blocks(count);
    // NoBlock must stay as it is, since with the base added it would look like a real slot. Others
    // shift: block 4 behind 100 older slots becomes 104.
    for (std::uint32_t k = 0; k < count; ++k)
        blocks[k] = branch.m_block[k] == NoBlock ? NoBlock : keptBase + branch.m_block[k];
    splice(m_block, blocks);
    Finish(table);
}

std::size_t TreemapData::MemoryBytes() const
{
    // Counts capacity and not size, so room held in reserve shows up as well.
    const std::size_t perDirectory = (m_ownUsage.capacity() + m_ownSize.capacity() + m_ownFiles.capacity()
                                      + m_branchUsage.capacity() + m_branchSize.capacity()
                                      + m_branchFiles.capacity()) * 8
                                     + m_block.capacity() * 4 + m_keptCount.capacity() + m_keptRoom.capacity()
                                     + m_parent.capacity() * 4
                                     + m_childStart.capacity() * 4 + m_childList.capacity() * 4;
    return perDirectory + m_kept.capacity() * sizeof(KeptFile) + m_names.capacity();
}

}  // namespace volmar
