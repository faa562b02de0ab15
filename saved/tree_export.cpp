#include "saved/tree_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "base/system_error.h"
#include "base/version.h"
#include "listing/lister_factory.h"
#include "listing/listing_rules.h"
#include "saved/listing_spool.h"
#include "tree/unread_names.h"

namespace volmar {

namespace {

// Writes through a buffer of its own to the export's stream (plain or
// compressed) and keeps the first failure, so that a full disk or a closed
// pipe is reported, not hidden.
class ExportWriter {
public:
    explicit ExportWriter(ExportStream& stream) : m_stream(stream) { m_buffer.reserve(BufferSize); }

    void Put(std::string_view text)
    {
        m_buffer.append(text);
        if (m_buffer.size() >= BufferSize)
            Flush();
    }

    void PutNumber(std::uint64_t value)
    {
        char digits[24];
        char* end = digits + sizeof digits;
        char* p = end;
        do {
            *--p = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        Put(std::string_view(p, static_cast<std::size_t>(end - p)));
    }

    // A JSON string of the name's bytes. Quotes and backslashes are escaped,
    // every control byte and DEL written as \u00XX; every other byte is
    // written as it is, which keeps names that are not UTF-8 exactly as the
    // file system holds them (as ncdu's own export does, and both importers
    // accept).
    void PutName(std::string_view name)
    {
        static constexpr char Hex[] = "0123456789abcdef";
        m_buffer.push_back('"');
        for (const char c : name) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                m_buffer.push_back('\\');
                m_buffer.push_back(c);
            } else if (byte < 0x20 || byte == 0x7f) {
                const char escape[] = {'\\', 'u', '0', '0', Hex[byte >> 4], Hex[byte & 15]};
                m_buffer.append(escape, sizeof escape);
            } else {
                m_buffer.push_back(c);
            }
        }
        Put("\"");
    }

    // Keeps `error` as the failure of the export unless one came first.
    void Fail(int error)
    {
        if (m_error == 0)
            m_error = error;
    }

    [[nodiscard]] bool Failed() const { return m_error != 0; }

    // Writes out what is buffered and ends the stream; the outcome of the
    // whole export.
    ExportOutcome Finish()
    {
        Flush();
        if (m_error == 0)
            m_error = m_stream.Finish();
        ExportOutcome outcome;
        outcome.Written = m_error == 0;
        outcome.WriteError = m_error;
        return outcome;
    }

private:
    static constexpr std::size_t BufferSize = 64 * 1024;

    void Flush()
    {
        if (m_error == 0)
            m_error = m_stream.Write(m_buffer);
        m_buffer.clear();
    }

    ExportStream& m_stream;
    int m_error = 0;
    std::string m_buffer;
};

// The info object of one entry, from the facts the lister handed out with
// it: nothing is looked at again. `withDevice` where the device differs
// from the directory's it lies in (and for the top directory). Another
// mount's mount point is written whole, as an array of its info alone.
void PutInfo(ExportWriter& out, std::string_view name, const DirectoryItem& d, bool withDevice, bool readError)
{
    if (d.Kind == ItemKind::OtherMount)
        out.Put("["); // a directory, as ncdu writes it, whose contents are left out
    out.Put("{\"name\":");
    out.PutName(name);
    if (d.Kind == ItemKind::OtherMount) {
        // Another mount's mount point: named with its device, its contents
        // unread, its size not counted (as du -x leaves it out).
        out.Put(",\"dev\":");
        out.PutNumber(d.Device);
        out.Put(",\"excluded\":\"othfs\"}]");
        return;
    }
    const bool directory = d.Kind == ItemKind::Directory;
    out.Put(",\"asize\":");
    out.PutNumber(d.Size > 0 ? static_cast<std::uint64_t>(d.Size) : 0);
    out.Put(",\"dsize\":");
    out.PutNumber(d.Blocks > std::numeric_limits<std::uint64_t>::max() / 512 ? std::numeric_limits<std::uint64_t>::max()
                                                                            : d.Blocks * 512);
    if (withDevice) {
        out.Put(",\"dev\":");
        out.PutNumber(d.Device);
    }
    if (d.Inode != 0) {
        out.Put(",\"ino\":");
        out.PutNumber(d.Inode);
    }
    if (!directory && d.Links > 1) {
        out.Put(",\"hlnkc\":true,\"nlink\":");
        out.PutNumber(d.Links);
    }
    if (d.Mode != 0 && !S_ISREG(d.Mode) && !S_ISDIR(d.Mode))
        out.Put(",\"notreg\":true");
    if (readError)
        out.Put(",\"read_error\":true");
    out.Put("}");
}

// A directory being written: its reader, its path (for the messages) and
// its device. Its listing is the top one of the spool while it is the
// deepest open directory.
struct Frame {
    std::unique_ptr<DirectoryReader> Owned;
    DirectoryReader* Reader = nullptr;
    std::string Path;
    std::uint64_t Device = 0;
};

// Reads the listing of `frame` to its end into a new listing of the spool;
// the errno why it ended short, 0 when it is whole.
int ReadWhole(Frame& frame, ListingSpool& spool)
{
    spool.Begin();
    DirectoryItem item;
    while (frame.Reader->Next(item))
        spool.Add(item);
    const int error = frame.Reader->Error();
    return error == ECANCELED ? 0 : error;
}

// Reads the directory of `frame` whole and writes its info; its entries
// follow one by one in the order they were read (Step).
void WriteDirectory(ExportWriter& out, Frame& frame, ListingSpool& spool, std::string_view name,
                    const DirectoryItem& facts, bool withDevice, ExportOutcome& outcome)
{
    const int error = ReadWhole(frame, spool);
    if (error != 0)
        outcome.Unread.push_back({frame.Path, error, true});
    out.Put("[");
    PutInfo(out, name, facts, withDevice, error != 0);
}

[[nodiscard]] std::string ChildPath(const std::string& parent, std::string_view name)
{
    std::string path = parent;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// Enters the subdirectory `entry` of the top frame: its listing is read
// and its info written, or it is written as what it turned out to be.
void EnterChild(ExportWriter& out, std::vector<Frame>& stack, ListingSpool& spool, const DirectoryItem& entry,
                ExportOutcome& outcome)
{
    Frame& top = stack.back();
    const std::string name(entry.Name);
    const bool otherDevice = entry.Device != top.Device;
    std::unique_ptr<DirectoryReader> child = top.Reader->OpenChild(name);
    if (!child) {
        const int error = top.Reader->ChildError();
        if (listing::VanishedOnOpen(error))
            return; // vanished since it was listed: passed over
        out.Put(",\n");
        if (error == EXDEV) { // a mount made since it was listed
            DirectoryItem mount = entry;
            mount.Kind = ItemKind::OtherMount;
            PutInfo(out, name, mount, true, false);
            return;
        }
        // Cannot be read: the format's read error on an empty directory.
        outcome.Unread.push_back({ChildPath(top.Path, name), error, false});
        out.Put("[");
        PutInfo(out, name, entry, otherDevice, error != ECANCELED);
        out.Put("]");
        return;
    }
    out.Put(",\n");
    Frame next;
    next.Owned = std::move(child);
    next.Reader = next.Owned.get();
    next.Path = ChildPath(top.Path, name);
    next.Device = entry.Device;
    const DirectoryItem facts = entry; // its name lives in the spool, which the child's listing reuses
    stack.push_back(std::move(next));
    WriteDirectory(out, stack.back(), spool, name, facts, otherDevice, outcome);
}

// Writes the next entry of the top frame, entering it when it is a
// directory, or ends the top frame when none is left.
void Step(ExportWriter& out, std::vector<Frame>& stack, ListingSpool& spool, const ExportPlace& place,
          ExportOutcome& outcome)
{
    DirectoryItem entry;
    if (!spool.Next(entry)) {
        if (spool.Error() != 0)
            out.Fail(spool.Error());
        out.Put("]");
        spool.End();
        stack.pop_back();
        return;
    }
    if (entry.Kind == ItemKind::Directory) {
        EnterChild(out, stack, spool, entry, outcome);
        return;
    }
    // The export's own file, met in the tree it is written into, is no part
    // of the tree it describes.
    if (entry.Inode != 0 && entry.Inode == place.OwnInode && entry.Device == place.OwnDevice)
        return;
    Frame& top = stack.back();
    out.Put(",\n");
    PutInfo(out, entry.Name, entry, entry.Device != top.Device, false);
}

}  // namespace

ExportOutcome WriteTreeExport(DirectoryReader& reader, const std::string& rootPath, const std::string& rootName,
                              ExportStream& stream, const ExportPlace& place, std::int64_t clusterSize)
{
    ExportWriter out(stream);
    ListingSpool spool(place.SpoolFolder);
    out.Put("[1,2,{\"progname\":\"volmar-report\",\"progver\":\"");
    out.Put(VolmarVersion);
    out.Put("\",\"timestamp\":");
    out.PutNumber(static_cast<std::uint64_t>(std::time(nullptr)));
    if (clusterSize >= 0) {
        out.Put(",\"volmar_cluster_size\":");
        out.PutNumber(static_cast<std::uint64_t>(clusterSize));
    }
    out.Put("},\n");

    ExportOutcome outcome;
    const DirectoryItem rootFacts = listing::DirectoryFactsAt(rootPath);
    std::vector<Frame> stack;
    Frame root;
    root.Reader = &reader;
    root.Path = rootPath;
    root.Device = rootFacts.Device;
    stack.push_back(std::move(root));
    WriteDirectory(out, stack.back(), spool, rootName, rootFacts, true, outcome);
    // The file is lost once a write failed: nothing more is read then.
    while (!stack.empty() && !out.Failed())
        Step(out, stack, spool, place, outcome);
    out.Put("]\n");
    const ExportOutcome written = out.Finish();
    outcome.Written = written.Written;
    outcome.WriteError = written.WriteError;
    return outcome;
}

}  // namespace volmar
