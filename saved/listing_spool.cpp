#include "saved/listing_spool.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace volmar {

namespace {

// An entry as it lies in the temporary file: these facts, then its name.
struct SpilledFacts {
    std::int64_t Size;
    std::uint64_t Blocks;
    std::uint64_t Device;
    std::uint64_t Inode;
    std::uint32_t Links;
    std::uint32_t Mode;
    std::uint32_t NameLength;
    std::uint8_t Kind;
};

// An entry held in memory: its facts, its name at `NameOffset` of `Names`.
struct HeldEntry {
    DirectoryItem Facts; // Name left empty
    std::size_t NameOffset = 0;
    std::size_t NameLength = 0;
};

constexpr std::size_t ReadChunk = 32 * 1024;

// An unnamed file in `folder`, gone as soon as it is closed or the program
// ends, however it ends; -1 when none can be made.
int MakeUnnamedFile(const std::string& folder)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string where = !folder.empty() ? folder : tmp && *tmp ? std::string(tmp) : std::string("/tmp");
    int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string name = where + "/.volmar-spool.XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
}

}  // namespace

struct ListingSpool::Listing {
    std::vector<HeldEntry> Held;
    std::string Names;
    std::size_t NextHeld = 0;
    // How many held entries come before the part in the file (all of them
    // while nothing went to the file; fewer when the file failed).
    std::size_t HeldBeforeFile = SIZE_MAX;
    std::size_t HeldBytes = 0;
    // Its part of the temporary file: [FileStart, FileEnd), read up to FileRead.
    std::uint64_t FileStart = 0;
    std::uint64_t FileEnd = 0;
    std::uint64_t FileRead = 0;
    std::string Chunk;       // read from the file, not yet handed out from Chunk[ChunkAt]
    std::size_t ChunkAt = 0;
};

ListingSpool::ListingSpool(std::string folder, std::size_t budget) : m_folder(std::move(folder)), m_budget(budget) {}

ListingSpool::~ListingSpool()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ListingSpool::Begin()
{
    Listing listing;
    listing.FileStart = listing.FileEnd = listing.FileRead = m_fileEnd;
    m_stack.push_back(std::move(listing));
}

void ListingSpool::Add(const DirectoryItem& item)
{
    Listing& top = m_stack.back();
    const std::size_t cost = sizeof(HeldEntry) + item.Name.size();
    // Once a listing has begun to go to the file, the rest of it follows,
    // so that it is read back in the order it was added.
    const bool toFile = top.FileEnd > top.FileStart || m_held + cost > m_budget;
    if (toFile && !m_fileFailed && Spill(item))
        return;
    HeldEntry entry;
    entry.Facts = item;
    entry.Facts.Name = {};
    entry.NameOffset = top.Names.size();
    entry.NameLength = item.Name.size();
    top.Names.append(item.Name);
    top.Held.push_back(entry);
    top.HeldBytes += cost;
    m_held += cost;
}

bool ListingSpool::Spill(const DirectoryItem& item)
{
    if (m_fd < 0) {
        m_fd = MakeUnnamedFile(m_folder);
        if (m_fd < 0) {
            m_fileFailed = true;
            return false;
        }
    }
    Listing& top = m_stack.back();
    SpilledFacts facts{item.Size, item.Blocks, item.Device, item.Inode, item.Links, item.Mode,
                       static_cast<std::uint32_t>(item.Name.size()), static_cast<std::uint8_t>(item.Kind)};
    std::string record(reinterpret_cast<const char*>(&facts), sizeof facts);
    record.append(item.Name);
    std::size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = ::pwrite(m_fd, record.data() + done, record.size() - done,
                                   static_cast<off_t>(top.FileEnd + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The file is full: the entries from here on are held in memory
            // after those of the file (a torn record is not counted).
            m_fileFailed = true;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (top.FileEnd == top.FileStart)
        top.HeldBeforeFile = top.Held.size();
    top.FileEnd += record.size();
    m_fileEnd = top.FileEnd;
    ++m_spilled;
    return true;
}

bool ListingSpool::Refill(Listing& listing, std::size_t need)
{
    listing.Chunk.erase(0, listing.ChunkAt);
    listing.ChunkAt = 0;
    while (listing.Chunk.size() < need && listing.FileRead < listing.FileEnd) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max(need, ReadChunk), listing.FileEnd - listing.FileRead));
        const std::size_t had = listing.Chunk.size();
        listing.Chunk.resize(had + want);
        const ssize_t n = ::pread(m_fd, listing.Chunk.data() + had, want, static_cast<off_t>(listing.FileRead));
        if (n < 0 && errno == EINTR) {
            listing.Chunk.resize(had);
            continue;
        }
        listing.Chunk.resize(had + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n <= 0) {
            m_error = n < 0 ? errno : EIO;
            return false;
        }
        listing.FileRead += static_cast<std::uint64_t>(n);
    }
    return listing.Chunk.size() >= need;
}

bool ListingSpool::Next(DirectoryItem& item)
{
    Listing& top = m_stack.back();
    const bool fileLeft = top.FileRead < top.FileEnd || top.ChunkAt < top.Chunk.size();
    if (top.NextHeld < top.Held.size() && (top.NextHeld < top.HeldBeforeFile || !fileLeft)) {
        const HeldEntry& entry = top.Held[top.NextHeld++];
        item = entry.Facts;
        item.Name = std::string_view(top.Names.data() + entry.NameOffset, entry.NameLength);
        return true;
    }
    if (!fileLeft)
        return false;
    if (top.Chunk.size() - top.ChunkAt < sizeof(SpilledFacts) && !Refill(top, sizeof(SpilledFacts)))
        return false;
    SpilledFacts facts;
    std::memcpy(&facts, top.Chunk.data() + top.ChunkAt, sizeof facts);
    const std::size_t whole = sizeof facts + facts.NameLength;
    if (top.Chunk.size() - top.ChunkAt < whole && !Refill(top, whole))
        return false;
    item = DirectoryItem{};
    item.Kind = static_cast<ItemKind>(facts.Kind);
    item.Size = facts.Size;
    item.Blocks = facts.Blocks;
    item.Device = facts.Device;
    item.Inode = facts.Inode;
    item.Links = facts.Links;
    item.Mode = facts.Mode;
    item.Name = std::string_view(top.Chunk.data() + top.ChunkAt + sizeof facts, facts.NameLength);
    top.ChunkAt += whole;
    return true;
}

void ListingSpool::End()
{
    m_held -= m_stack.back().HeldBytes;
    m_fileEnd = m_stack.back().FileStart;
    m_stack.pop_back();
}

}  // namespace volmar
