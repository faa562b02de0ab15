/*
 * Walks a tree once with a stack of open readers and keeps one entry per directory in parallel
 * arrays that share an index. While reading, an entry holds only the directory's own files; a
 * final pass backwards adds each branch to its parent. That pass relies on Append giving a child a
 * higher index than its parent.
 */
#include "saved/branch_sums.h"

#include <algorithm>
#include <memory>

#include "tree/scanner.h"
#include "tree/tree_figures.h"

namespace volmar {

// Each name is stored behind its length in four bytes, lowest first: "usr" lies as 3, 0, 0, 0,
// 'u', 's', 'r'. The view points into m_names and is invalid once that string grows.
std::string_view BranchSums::Name(std::uint32_t i) const
{
    const std::uint64_t at = m_nameAt[i];
    std::uint32_t length = 0;
    for (int k = 0; k < 4; ++k)
        length |= static_cast<std::uint32_t>(static_cast<unsigned char>(m_names[at + k])) << (8 * k);
    return std::string_view(m_names).substr(at + 4, length);
}

std::string BranchSums::ReadPath(std::uint32_t i) const
{
    std::vector<std::uint32_t> chain;
    for (std::uint32_t p = i; p != None; p = m_parent[p])
        chain.push_back(p);
    std::string path;
    // The chain runs from the directory up to the root, so it is joined backwards. A root named
    // "/" already ends in a slash and gets no second one: "/" and "usr" give "/usr".
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin() && (path.empty() || path.back() != '/'))
            path += '/';
        path += Name(*it);
    }
    return path;
}

std::uint32_t BranchSums::Append(std::uint32_t parent, std::string_view name)
{
    const auto index = static_cast<std::uint32_t>(m_parent.size());
    m_parent.push_back(parent);
    m_firstChild.push_back(None);
    m_nextSibling.push_back(None);
    m_lastChild.push_back(None);
    m_nameAt.push_back(m_names.size());
    const auto length = static_cast<std::uint32_t>(name.size());
    for (int k = 0; k < 4; ++k)
        m_names.push_back(static_cast<char>((length >> (8 * k)) & 0xFF));
    m_names.append(name);
    m_bytes.push_back(ByteSum());
    m_files.push_back(0);
    // m_lastChild lets a new child be linked at the end of its siblings without walking them,
    // which keeps them in the order they were read.
    if (parent != None) {
        if (m_lastChild[parent] == None)
            m_firstChild[parent] = index;
        else
            m_nextSibling[m_lastChild[parent]] = index;
        m_lastChild[parent] = index;
    }
    return index;
}

void BranchSums::Read(DirectoryReader& root, std::string rootName)
{
    *this = BranchSums{};
    Append(None, rootName);
    struct Level {
        std::unique_ptr<DirectoryReader> Owned;
        DirectoryReader* Reader;
        std::uint32_t Index;
    };
    // The levels form a stack instead of nested calls: no tree is too deep.
    std::vector<Level> levels;
    levels.push_back({nullptr, &root, 0});
    DirectoryItem item;
    while (!levels.empty()) {
        Level& level = levels.back();
        // A null reader stands for a directory that could not be opened; its failure was noted
        // when it was met, so the level is simply dropped.
        if (!level.Reader || !level.Reader->Next(item)) {
            if (level.Reader && IsReadFailure(level.Reader->Error(), false))
                m_unread.push_back({level.Index, level.Reader->Error(), true});
            levels.pop_back();
            continue;
        }
        if (item.Kind == ItemKind::File) {
            m_bytes[level.Index] += item.Size;
            m_files[level.Index] = SaturatingAdd(m_files[level.Index], 1);
        } else if (item.Kind == ItemKind::Summary) {
            m_bytes[level.Index] += item.Size;
            m_files[level.Index] = SaturatingAdd(
                m_files[level.Index], static_cast<std::int64_t>(std::min<std::uint64_t>(item.Count, MaxFigureCount)));
        } else if (item.Kind == ItemKind::Directory) {
            const std::uint32_t child = Append(level.Index, item.Name);
            auto reader = level.Reader->OpenChild(item.Name);
            if (!reader && IsReadFailure(level.Reader->ChildError(), true))
                m_unread.push_back({child, level.Reader->ChildError(), false});
            // The pointer is taken before the move, which leaves `reader` empty. The push may also
            // relocate the stack, so `level` must not be used after it.
            DirectoryReader* raw = reader.get();
            levels.push_back({std::move(reader), raw, child});
        }
    }
    // Each branch's sums: a directory's own files plus its children's
    // branches, from the last directory back (children follow parents).
    for (std::uint32_t i = Count(); i-- > 1;) {
        m_bytes[m_parent[i]] += m_bytes[i];
        m_files[m_parent[i]] = SaturatingAdd(m_files[m_parent[i]], m_files[i]);
    }
    // Only Append needs the last children, so their memory is released; a new Read starts from
    // empty arrays.
    m_lastChild.clear();
    m_lastChild.shrink_to_fit();
}

}  // namespace volmar
