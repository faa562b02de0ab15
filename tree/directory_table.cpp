#include "tree/directory_table.h"

#include <algorithm>
#include <cstring>


namespace volmar {

DirectoryTable::DirectoryTable(std::uint32_t maxDirectories)
    : m_maxDirectories(std::min(maxDirectories, MaxDirectoriesLimit))
{
    Reset({}, {});
}

DirectoryTable::~DirectoryTable() = default;

void DirectoryTable::Reset(std::string_view rootName, std::string rootReadPath, char separator)
{
    m_displaySeparator = separator;
    m_blocks.clear();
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

std::uint32_t DirectoryTable::Append(std::uint32_t parent, std::string_view name)
{
    const std::uint32_t index = m_count + 1;
    if ((index >> BlockShift) >= m_blocks.size())
        m_blocks.push_back(std::make_unique<DirEntry[]>(BlockSize));

    const std::uint32_t depth = Depth(parent) + 1;
    DirEntry& entry = MutableEntry(index);
    entry.Parent = parent;
    entry.Depth = depth;
    entry.NextSibling = NoSibling;
    entry.NameData = StoreName(name);
    entry.NameLength = static_cast<std::uint32_t>(name.size());

    if (depth >= m_lastAtDepth.size())
        m_lastAtDepth.resize(depth + 1, NoParent);
    const std::uint32_t previous = m_lastAtDepth[depth];
    if (previous != NoParent && Parent(previous) == parent)
        MutableEntry(previous).NextSibling = index;
    m_lastAtDepth[depth] = index;

    m_count = index;
    return index;
}

std::size_t DirectoryTable::MemoryBytes() const
{
    return m_blocks.size() * BlockSize * sizeof(DirEntry)
           + m_blocks.capacity() * sizeof(std::unique_ptr<DirEntry[]>)
           + m_nameBytesHeld + m_nameBlocks.capacity() * sizeof(std::unique_ptr<char[]>)
           + m_lastAtDepth.capacity() * sizeof(std::uint32_t);
}

}  // namespace volmar
