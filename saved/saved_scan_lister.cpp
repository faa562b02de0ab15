#include "saved/saved_scan_lister.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "base/system_error.h"
#include "drives/format.h"
#include "saved/saved_producers.h"

namespace volmar {

struct SavedScanShared {
    explicit SavedScanShared(std::unique_ptr<SavedScanInput> input) : Parser(std::move(input)) {}
    SavedScanParser Parser;
    SavedProducer Producer;
    SavedScanMetadata Meta;
    SavedEntryInfo Root;
    std::uint64_t RootList = 0;
    std::uint64_t Furthest = 0;
    ListingWaiter* Waiter = nullptr;
    // Where each directory's list ends, by where it begins, for every list
    // read or skipped once: passing over a directory a second time costs
    // nothing, however big or deep it is. Kept sorted by the beginning; a
    // scan from the start appends in that order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Ends;

    // The end of the list beginning at `list`; 0 when not known.
    [[nodiscard]] std::uint64_t EndOf(std::uint64_t list) const
    {
        const auto it = std::lower_bound(Ends.begin(), Ends.end(), std::make_pair(list, std::uint64_t{0}));
        return it != Ends.end() && it->first == list ? it->second : 0;
    }
    // Notes where a list begins (its end not yet known) or where it ends.
    void Note(std::uint64_t list, std::uint64_t end)
    {
        auto it = Ends.end();
        if (!Ends.empty() && Ends.back().first >= list)
            it = std::lower_bound(Ends.begin(), Ends.end(), std::make_pair(list, std::uint64_t{0}));
        if (it != Ends.end() && it->first == list) {
            if (end != 0)
                it->second = end;
            return;
        }
        Ends.insert(it, {list, end});
    }
    // Passes over the list beginning at `pos`, to just after its end.
    bool SkipDirectory(std::uint64_t& pos)
    {
        const std::uint64_t list = pos;
        if (const std::uint64_t end = EndOf(list)) {
            pos = end;
            return true;
        }
        if (!Parser.SkipList(pos))
            return false;
        Note(list, pos);
        return true;
    }
};

namespace {

constexpr std::uint64_t MaxSize = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

[[nodiscard]] std::uint64_t NameHash(std::string_view name)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// The offset just after a directory's list, once a reader read it to its
// end; 0 until then.
using EndSlot = std::shared_ptr<std::uint64_t>;

class SavedReader final : public DirectoryReader {
public:
    SavedReader(std::shared_ptr<SavedScanShared> shared, std::uint64_t list, std::uint32_t depth,
                std::uint64_t device, bool readError, EndSlot end, SavedTotals totals)
        : m_shared(std::move(shared)), m_list(list), m_next(list), m_frontier(list), m_depth(depth), m_device(device),
          m_readError(readError), m_end(std::move(end)), m_totals(totals)
    {
    }

    bool Next(DirectoryItem& item) override
    {
        SavedScanParser& parser = m_shared->Parser;
        if (m_done)
            return false;
        ResolvePending();
        for (;;) {
            if (m_done || parser.Failed())
                return Stop();
            const std::uint64_t entryAt = m_next;
            const SavedElement element = parser.ParseElement(m_next, m_info);
            Advance(m_next);
            if (element == SavedElement::Fault)
                return Stop();
            if (element == SavedElement::End) {
                *m_end = m_next;
                m_shared->Note(m_list, m_next);
                if (m_next >= m_frontier) {
                    m_frontier = m_next;
                    m_frontierEnd = m_next;
                }
                if (m_depth == 1)
                    (void)parser.ParseTail(m_next);
                m_done = true;
                return !parser.Failed() && Recorded(item);
            }
            if (element == SavedElement::File) {
                if (m_next > m_frontier)
                    m_frontier = m_next;
                if (m_info.Excluded)
                    continue;
                Fill(item, ItemKind::File);
                NoteEntry(EntryBytes(m_info, {}, false, item.Blocks));
                return true;
            }
            if (m_depth >= MaxSavedScanDepth) {
                parser.Fail(entryAt, "Verzeichnisse tiefer als " + FormatThousands(MaxSavedScanDepth)
                                         + " Ebenen verschachtelt");
                return Stop();
            }
            if (m_info.Excluded) { // not read by its producer: passed over, never opened
                if (!m_shared->SkipDirectory(m_next))
                    return Stop();
                Advance(m_next);
                if (m_next > m_frontier)
                    m_frontier = m_next;
                continue;
            }
            m_shared->Note(m_next, 0);
            const SavedTotals totals = TotalsOf(m_shared->Producer, m_info);
            m_pending = Pending{true, false, entryAt, m_next, NameHash(m_info.Name), std::make_shared<std::uint64_t>(0),
                                m_info.HasDevice ? m_info.Device : m_device, m_info.ReadError, totals};
            Fill(item, ItemKind::Directory);
            item.Blocks = DirectoryBlocks(m_shared->Producer, m_info, totals);
            if (totals.Active)
                item.Size = 0; // the file holds the branch's, not its own
            NoteEntry(EntryBytes(m_info, totals, true, item.Blocks));
            return true;
        }
    }

    int Error() const override
    {
        if (m_shared->Parser.Failed())
            return EIO;
        return m_readError ? RecordedReadError : 0;
    }
    int ChildError() const override { return m_childError; }

    std::unique_ptr<DirectoryReader> OpenChild(std::string_view name) override
    {
        if (m_shared->Parser.Failed())
            return NoChild(EIO);
        if (m_pending.Active && !m_pending.Opened && name == m_info.Name) {
            m_pending.Opened = true;
            return Child(m_pending.List, m_pending.Device, m_pending.ReadError, m_pending.End, m_pending.Totals);
        }
        ResolvePending();
        const std::uint64_t hash = NameHash(name);
        for (std::size_t k = 0; k < m_passed.size(); ++k) {
            const std::size_t at = (m_hint + k) % m_passed.size();
            if (m_passed[at].Hash == hash && Names(m_passed[at], name)) {
                m_hint = at + 1;
                return ChildOf(m_passed[at]);
            }
        }
        return ScanForward(name, hash);
    }

private:
    // A subdirectory this reader passed without opening it.
    struct Passed {
        std::uint64_t Hash;
        std::uint64_t Entry; // where its element begins (the "," before it)
        std::uint64_t List;
        std::uint64_t End;
        std::uint64_t Device;
        bool ReadError;
        SavedTotals Totals;
    };
    // The directory handed out last by Next().
    struct Pending {
        bool Active = false;
        bool Opened = false;
        std::uint64_t Entry = 0;
        std::uint64_t List = 0;
        std::uint64_t Hash = 0;
        EndSlot End;
        std::uint64_t Device = 0;
        bool ReadError = false;
        SavedTotals Totals;
    };

    bool Stop()
    {
        m_done = true;
        return false;
    }

    void Advance(std::uint64_t pos)
    {
        if (pos > m_shared->Furthest)
            m_shared->Furthest = pos;
    }

    void Fill(DirectoryItem& item, ItemKind kind)
    {
        item.Name = m_info.Name;
        item.Kind = kind;
        item.Size = static_cast<std::int64_t>(m_info.Asize); // a directory's own too, for the apparent size
        item.Blocks = m_info.Dsize / 512 + (m_info.Dsize % 512 != 0 ? 1 : 0);
        item.Device = m_info.HasDevice ? m_info.Device : m_device;
        item.Inode = m_info.Inode;
        item.Links = static_cast<std::uint32_t>(m_info.Links);
        item.Mode = static_cast<std::uint32_t>(m_info.Mode);
    }

    std::unique_ptr<DirectoryReader> Child(std::uint64_t list, std::uint64_t device, bool readError, EndSlot end,
                                           const SavedTotals& totals)
    {
        m_childError = 0;
        return std::make_unique<SavedReader>(m_shared, list, m_depth + 1, device, readError, std::move(end), totals);
    }

    std::unique_ptr<DirectoryReader> ChildOf(const Passed& p)
    {
        return Child(p.List, p.Device, p.ReadError, std::make_shared<std::uint64_t>(p.End), p.Totals);
    }

    // The bytes on disk of an entry handed out, for the directory's own
    // share of its branch total.
    void NoteEntry(std::uint64_t bytes)
    {
        ++m_entries;
        m_entryBytes = bytes > MaxSize - m_entryBytes ? MaxSize : m_entryBytes + bytes;
    }

    // At the end of a list whose directory recorded its branch's figures,
    // what they add (saved_producers.h).
    bool Recorded(DirectoryItem& item)
    {
        item.Device = m_device;
        return RecordedItem(m_totals, m_entries, m_entryBytes, item);
    }

    std::unique_ptr<DirectoryReader> NoChild(int error)
    {
        m_childError = error;
        return nullptr;
    }

    // Whether the directory `p` is named `name` (hashes may collide).
    bool Names(const Passed& p, std::string_view name)
    {
        std::uint64_t pos = p.Entry;
        SavedEntryInfo info;
        return m_shared->Parser.ParseElement(pos, info) == SavedElement::Directory && info.Name == name;
    }

    // The end of the directory handed out last: where its opened reader
    // ended, or past its list by the brackets. A directory not opened is
    // remembered for a later OpenChild().
    void ResolvePending()
    {
        if (!m_pending.Active)
            return;
        m_pending.Active = false;
        std::uint64_t end = *m_pending.End;
        const Passed* known = Find(m_pending.Entry);
        if (end == 0 && known)
            end = known->End;
        if (end == 0) {
            end = m_pending.List;
            if (!m_shared->SkipDirectory(end)) {
                m_done = true;
                return;
            }
            Advance(end);
        }
        if (!m_pending.Opened && !known && m_pending.Entry >= m_frontier)
            m_passed.push_back({m_pending.Hash, m_pending.Entry, m_pending.List, end, m_pending.Device,
                                m_pending.ReadError, m_pending.Totals});
        m_next = end;
        if (m_next > m_frontier)
            m_frontier = m_next;
    }

    // The directory passed before whose element begins at `entry`.
    const Passed* Find(std::uint64_t entry) const
    {
        std::size_t lo = 0;
        std::size_t hi = m_passed.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (m_passed[mid].Entry < entry)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo < m_passed.size() && m_passed[lo].Entry == entry ? &m_passed[lo] : nullptr;
    }

    // Reads on from the furthest point of this list until the subdirectory
    // `name` is found; everything passed on the way is remembered.
    std::unique_ptr<DirectoryReader> ScanForward(std::string_view name, std::uint64_t hash)
    {
        SavedScanParser& parser = m_shared->Parser;
        if (m_frontierEnd != 0)
            return NoChild(ENOENT);
        SavedEntryInfo info;
        std::uint64_t pos = m_frontier;
        for (;;) {
            const std::uint64_t entry = pos;
            const SavedElement element = parser.ParseElement(pos, info);
            Advance(pos);
            if (element == SavedElement::Fault)
                return NoChild(EIO);
            if (element == SavedElement::End) {
                m_frontier = pos;
                m_frontierEnd = pos;
                return NoChild(ENOENT);
            }
            if (element == SavedElement::File) {
                m_frontier = pos;
                continue;
            }
            const std::uint64_t list = pos;
            if (!m_shared->SkipDirectory(pos))
                return NoChild(EIO);
            Advance(pos);
            m_frontier = pos;
            if (info.Excluded)
                continue;
            const Passed passed{NameHash(info.Name), entry, list, pos, info.HasDevice ? info.Device : m_device,
                                info.ReadError, TotalsOf(m_shared->Producer, info)};
            m_passed.push_back(passed);
            if (passed.Hash == hash && info.Name == name)
                return ChildOf(passed);
        }
    }

    std::shared_ptr<SavedScanShared> m_shared;
    std::uint64_t m_list; // where this directory's list begins
    std::uint64_t m_next;
    std::uint64_t m_frontier;      // how far this list was parsed, by Next() or a search
    std::uint64_t m_frontierEnd = 0; // the end of the list once known
    std::uint32_t m_depth;
    std::uint64_t m_device;
    bool m_readError;
    EndSlot m_end;
    SavedTotals m_totals;
    std::uint64_t m_entries = 0;
    std::uint64_t m_entryBytes = 0;
    bool m_done = false;
    int m_childError = 0;
    SavedEntryInfo m_info;
    Pending m_pending;
    std::vector<Passed> m_passed; // in the order of the file
    std::size_t m_hint = 0;
};

// The descriptor of `file`: "-" is standard input. Anything but a directory
// is read: a regular file, a FIFO, a pipe of a process substitution
// (/dev/fd/N), a character device. Opened without blocking, so that a FIFO
// with no writer yet does not hold the opening; its data is waited for when
// it is read (compressed_input.h).
[[nodiscard]] int OpenFile(const std::string& file, int& error)
{
    const int fd = file == "-" ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)
                               : ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

SavedScanLister::SavedScanLister(std::shared_ptr<SavedScanShared> shared) : m_shared(std::move(shared)) {}
SavedScanLister::~SavedScanLister() = default;

std::unique_ptr<SavedScanLister> SavedScanLister::Open(const std::string& file, SavedScanFault& fault)
{
    int error = 0;
    const int fd = OpenFile(file, error);
    if (fd < 0) {
        fault = {0, "nicht lesbar: " + SystemErrorText(error), false};
        return nullptr;
    }
    auto shared = std::make_shared<SavedScanShared>(std::make_unique<SavedScanInput>(fd));
    if (!shared->Parser.ParseHead(shared->Meta, shared->Root, shared->RootList)) {
        fault = shared->Parser.Fault();
        return nullptr;
    }
    shared->Producer = ProducerOf(shared->Meta);
    shared->Furthest = shared->RootList;
    return std::unique_ptr<SavedScanLister>(new SavedScanLister(std::move(shared)));
}

const SavedScanMetadata& SavedScanLister::Metadata() const { return m_shared->Meta; }
const std::string& SavedScanLister::RootName() const { return m_shared->Root.Name; }

DirectoryItem SavedScanLister::RootItem() const
{
    const SavedEntryInfo& root = m_shared->Root;
    DirectoryItem item;
    item.Name = root.Name;
    item.Kind = ItemKind::Directory;
    item.Device = root.Device;
    item.Inode = root.Inode;
    // As for any directory: where the file records the branch's figures,
    // the root's own blocks come as the OwnUsage at the end of its list.
    const SavedTotals totals = TotalsOf(m_shared->Producer, root);
    if (totals.Active)
        return item;
    item.Size = static_cast<std::int64_t>(root.Asize);
    item.Blocks = DirectoryBlocks(m_shared->Producer, root, totals);
    return item;
}

double SavedScanLister::ShareRead() const { return m_shared->Parser.Input().ShareRead(m_shared->Furthest); }
std::uint64_t SavedScanLister::BytesRead() const { return m_shared->Furthest; }
bool SavedScanLister::Failed() const { return m_shared->Parser.Failed(); }
const SavedScanFault& SavedScanLister::Fault() const { return m_shared->Parser.Fault(); }

ListingWaiter* SavedScanLister::SetWaiter(ListingWaiter* waiter)
{
    ListingWaiter* const before = m_shared->Waiter;
    m_shared->Waiter = waiter;
    SavedScanShared* const shared = m_shared.get();
    if (waiter)
        shared->Parser.Input().SetWaiting([shared] { return shared->Waiter && shared->Waiter->GiveUpWaiting(); });
    else
        shared->Parser.Input().SetWaiting({});
    return before;
}

std::unique_ptr<DirectoryReader> SavedScanLister::OpenRoot(const std::string&, int* error)
{
    if (m_shared->Parser.Failed()) {
        if (error)
            *error = EIO;
        return nullptr;
    }
    const SavedEntryInfo& root = m_shared->Root;
    return std::make_unique<SavedReader>(m_shared, m_shared->RootList, 1, root.Device, root.ReadError,
                                         std::make_shared<std::uint64_t>(0), TotalsOf(m_shared->Producer, root));
}

ScanRequest SavedScanRequest(const SavedScanLister& lister)
{
    ScanRequest request;
    request.RootName = lister.RootName();
    request.RootReadPath = lister.RootName();
    request.HasVolumeLabel = false;
    request.UsedBytes = 1.0;
    const std::int64_t cluster = lister.Metadata().ClusterSize;
    request.ClusterSize = cluster > 0 ? cluster : 0;
    request.ListedUsage = cluster < 0;
    request.DisplaySeparator = '/';
    request.HeadlineWords = SavedScanHeadlineWords;
    request.ReadFraction = [&lister] { return lister.ShareRead(); };
    return request;
}

}  // namespace volmar
