#include "saved/saved_scan_lister.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/system_error.h"
#include "drives/format.h"
#include "tree/display_text.h"

namespace volmar {

struct SavedScanShared {
    explicit SavedScanShared(int fd) : Parser(fd) {}
    SavedScanParser Parser;
    SavedScanMetadata Meta;
    SavedEntryInfo Root;
    std::uint64_t RootList = 0;
    std::uint64_t FileBytes = 0;
    std::uint64_t Furthest = 0;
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
                std::uint64_t device, bool readError, EndSlot end)
        : m_shared(std::move(shared)), m_list(list), m_next(list), m_frontier(list), m_depth(depth), m_device(device),
          m_readError(readError), m_end(std::move(end))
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
                return Stop();
            }
            if (element == SavedElement::File) {
                if (m_next > m_frontier)
                    m_frontier = m_next;
                if (m_info.Excluded)
                    continue;
                Fill(item, ItemKind::File);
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
            m_pending = Pending{true, false, entryAt, m_next, NameHash(m_info.Name), std::make_shared<std::uint64_t>(0),
                                m_info.HasDevice ? m_info.Device : m_device, m_info.ReadError};
            Fill(item, ItemKind::Directory);
            return true;
        }
    }

    int Error() const override { return m_readError || m_shared->Parser.Failed() ? EIO : 0; }
    int ChildError() const override { return m_childError; }

    std::unique_ptr<DirectoryReader> OpenChild(std::string_view name) override
    {
        if (m_shared->Parser.Failed())
            return NoChild(EIO);
        if (m_pending.Active && !m_pending.Opened && name == m_info.Name) {
            m_pending.Opened = true;
            return Child(m_pending.List, m_pending.Device, m_pending.ReadError, m_pending.End);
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
        item.Size = kind == ItemKind::File ? static_cast<std::int64_t>(m_info.Asize) : 0;
        item.Blocks = m_info.Dsize / 512 + (m_info.Dsize % 512 != 0 ? 1 : 0);
        item.Device = m_info.HasDevice ? m_info.Device : m_device;
        item.Inode = m_info.Inode;
        item.Links = static_cast<std::uint32_t>(m_info.Links);
        item.Mode = static_cast<std::uint32_t>(m_info.Mode);
    }

    std::unique_ptr<DirectoryReader> Child(std::uint64_t list, std::uint64_t device, bool readError, EndSlot end)
    {
        m_childError = 0;
        return std::make_unique<SavedReader>(m_shared, list, m_depth + 1, device, readError, std::move(end));
    }

    std::unique_ptr<DirectoryReader> ChildOf(const Passed& p)
    {
        return Child(p.List, p.Device, p.ReadError, std::make_shared<std::uint64_t>(p.End));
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
                                m_pending.ReadError});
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
                                info.ReadError};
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
    bool m_done = false;
    int m_childError = 0;
    SavedEntryInfo m_info;
    Pending m_pending;
    std::vector<Passed> m_passed; // in the order of the file
    std::size_t m_hint = 0;
};

// Standard input as a file that can be read at any offset: a regular file
// as it is, anything else (a pipe) copied to an unnamed temporary file.
[[nodiscard]] int SeekableStandardInput(int& error)
{
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
        return ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    const char* dir = std::getenv("TMPDIR");
    int fd = ::open(dir && *dir ? dir : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && dir && *dir)
        fd = ::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            ::close(fd);
            return -1;
        }
        if (n == 0)
            return fd;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                error = w < 0 ? errno : EIO;
                ::close(fd);
                return -1;
            }
            done += w;
        }
    }
}

[[nodiscard]] int OpenFile(const std::string& file, int& error)
{
    if (file == "-")
        return SeekableStandardInput(error);
    // Not blocking: a FIFO named by mistake must not hold the program.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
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
        fault = {0, error == EINVAL ? std::string("keine reguläre Datei") : "nicht lesbar: " + SystemErrorText(error),
                 false};
        return nullptr;
    }
    struct stat st {};
    auto shared = std::make_shared<SavedScanShared>(fd);
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        shared->FileBytes = static_cast<std::uint64_t>(st.st_size);
    if (!shared->Parser.ParseHead(shared->Meta, shared->Root, shared->RootList)) {
        fault = shared->Parser.Fault();
        return nullptr;
    }
    shared->Furthest = shared->RootList;
    return std::unique_ptr<SavedScanLister>(new SavedScanLister(std::move(shared)));
}

const SavedScanMetadata& SavedScanLister::Metadata() const { return m_shared->Meta; }
const std::string& SavedScanLister::RootName() const { return m_shared->Root.Name; }
std::uint64_t SavedScanLister::FileBytes() const { return m_shared->FileBytes; }
std::uint64_t SavedScanLister::BytesRead() const { return m_shared->Furthest; }
bool SavedScanLister::Failed() const { return m_shared->Parser.Failed(); }
const SavedScanFault& SavedScanLister::Fault() const { return m_shared->Parser.Fault(); }

std::unique_ptr<DirectoryReader> SavedScanLister::OpenRoot(const std::string&, int* error)
{
    if (m_shared->Parser.Failed()) {
        if (error)
            *error = EIO;
        return nullptr;
    }
    const SavedEntryInfo& root = m_shared->Root;
    return std::make_unique<SavedReader>(m_shared, m_shared->RootList, 1, root.Device, root.ReadError,
                                         std::make_shared<std::uint64_t>(0));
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
    const std::uint64_t total = lister.FileBytes();
    request.ReadFraction = [&lister, total] {
        return total > 0 ? static_cast<double>(lister.BytesRead()) / static_cast<double>(total) : 0.0;
    };
    return request;
}

std::string SavedScanFaultText(const std::string& file, const SavedScanFault& fault)
{
    if (!fault.Opened)
        return "gespeicherter Scan \"" + DisplayName(file) + "\" ist " + fault.Reason;
    return "gespeicherter Scan \"" + DisplayName(file) + "\", Byte " + FormatThousands(static_cast<std::int64_t>(fault.Offset))
           + ": " + fault.Reason;
}

std::string SavedScanRefusalText(const std::string& file, const SavedScanFault& fault)
{
    const std::string named = "Der gespeicherte Scan \"" + DisplayName(file) + "\" ";
    if (!fault.Opened)
        return named + "ist " + fault.Reason + ".";
    return named + "ist fehlerhaft bei Byte " + FormatThousands(static_cast<std::int64_t>(fault.Offset)) + ": "
           + fault.Reason + ".";
}

}  // namespace volmar
