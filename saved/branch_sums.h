// The directories of one tree with the bytes and files of each branch, as a
// comparison of two trees needs them: read through a directory lister (a
// drive, a directory or a saved scan) and kept as per-directory sums only,
// with no entry for a file, so that a tree of millions of files costs a few
// dozen bytes per directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drives/saturating.h"
#include "listing/directory_listing.h"

namespace volmar {

class BranchSums {
public:
    static constexpr std::uint32_t None = 0xFFFFFFFFu;

    // Reads the whole tree below `root`; directory 0 is the root, named
    // `rootName`. Every directory is listed with its parent's index before
    // its own (pre-order).
    void Read(DirectoryReader& root, std::string rootName);

    [[nodiscard]] std::uint32_t Count() const { return static_cast<std::uint32_t>(m_parent.size()); }
    [[nodiscard]] std::uint32_t Parent(std::uint32_t i) const { return m_parent[i]; }
    [[nodiscard]] std::uint32_t FirstChild(std::uint32_t i) const { return m_firstChild[i]; }
    [[nodiscard]] std::uint32_t NextSibling(std::uint32_t i) const { return m_nextSibling[i]; }
    [[nodiscard]] std::string_view Name(std::uint32_t i) const;
    // The path of directory `i` as it is read: the root's name and the names
    // below it joined by "/", their bytes as they are.
    [[nodiscard]] std::string ReadPath(std::uint32_t i) const;
    // Bytes (as stored, exact) and files of the whole branch of directory `i`.
    [[nodiscard]] ByteSum Bytes(std::uint32_t i) const { return m_bytes[i]; }
    [[nodiscard]] std::int64_t Files(std::uint32_t i) const { return m_files[i]; }

    // A directory that could not be read whole: its index, the errno, and
    // whether it was opened (its listing ended short) or not at all. Its
    // branch holds what was read of it.
    struct UnreadBranch {
        std::uint32_t Index = 0;
        int Error = 0;
        bool Opened = false;
    };
    // In the order they were met.
    [[nodiscard]] const std::vector<UnreadBranch>& Unread() const { return m_unread; }

private:
    std::uint32_t Append(std::uint32_t parent, std::string_view name);

    std::vector<std::uint32_t> m_parent;
    std::vector<std::uint32_t> m_firstChild;
    std::vector<std::uint32_t> m_nextSibling;
    std::vector<std::uint32_t> m_lastChild; // while reading only
    std::vector<std::uint64_t> m_nameAt;    // offset of each name in m_names, its length before it
    std::string m_names;
    std::vector<ByteSum> m_bytes;
    std::vector<std::int64_t> m_files;
    std::vector<UnreadBranch> m_unread;
};

}  // namespace volmar
