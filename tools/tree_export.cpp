#include "tools/tree_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "tools/report_options.h"
#include "text/system_error.h"
#include "tools/tree_report.h"
#include "tree/lister_factory.h"

namespace volmar {

namespace {

// Writes through a buffer of its own to a descriptor and keeps the first
// failure, so that a full disk or a closed pipe is reported, not hidden.
class ExportWriter {
public:
    explicit ExportWriter(int fd) : m_fd(fd) { m_buffer.reserve(BufferSize); }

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

    // A JSON string of the name's bytes. Quotes, backslashes and control
    // characters are escaped; every other byte is written as it is, which
    // keeps names that are not UTF-8 exactly as the file system holds them
    // (as ncdu's own export does, and both importers accept).
    void PutName(std::string_view name)
    {
        static constexpr char Hex[] = "0123456789abcdef";
        Put("\"");
        for (const char c : name) {
            const auto byte = static_cast<unsigned char>(c);
            switch (c) {
            case '"': Put("\\\""); break;
            case '\\': Put("\\\\"); break;
            case '\n': Put("\\n"); break;
            case '\t': Put("\\t"); break;
            case '\r': Put("\\r"); break;
            case '\b': Put("\\b"); break;
            case '\f': Put("\\f"); break;
            default:
                if (byte < 0x20) {
                    const char escape[] = {'\\', 'u', '0', '0', Hex[byte >> 4], Hex[byte & 15]};
                    Put(std::string_view(escape, sizeof escape));
                } else {
                    m_buffer.push_back(c);
                }
            }
        }
        Put("\"");
    }

    [[nodiscard]] bool Failed() const { return m_error != 0; }

    // Writes out what is buffered; the outcome of the whole export.
    ExportOutcome Finish()
    {
        Flush();
        return {m_error == 0, m_error};
    }

private:
    static constexpr std::size_t BufferSize = 64 * 1024;

    void Flush()
    {
        std::size_t done = 0;
        while (m_error == 0 && done < m_buffer.size()) {
            const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                m_error = n < 0 ? errno : EIO;
            else
                done += static_cast<std::size_t>(n);
        }
        m_buffer.clear();
    }

    int m_fd;
    int m_error = 0;
    std::string m_buffer;
};

// What the export says of one entry beyond its name.
struct EntryDetails {
    bool known = false;          // false: only the lister's size is known
    std::uint64_t apparent = 0;  // bytes as stored
    std::uint64_t usage = 0;     // bytes of the blocks it takes
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t links = 1;
    bool regular = true;         // a regular file or a directory
};

[[nodiscard]] EntryDetails DetailsOf(const struct stat& st)
{
    EntryDetails d;
    d.known = true;
    d.apparent = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    const auto blocks = st.st_blocks > 0 ? static_cast<std::uint64_t>(st.st_blocks) : 0;
    d.usage = blocks > std::numeric_limits<std::uint64_t>::max() / 512 ? std::numeric_limits<std::uint64_t>::max()
                                                                      : blocks * 512;
    d.device = static_cast<std::uint64_t>(st.st_dev);
    d.inode = static_cast<std::uint64_t>(st.st_ino);
    d.links = static_cast<std::uint64_t>(st.st_nlink);
    d.regular = S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
    return d;
}

// The details of an entry the lister has handed out, looked at once more
// relative to the export's own descriptor of its directory. An entry that
// has meanwhile become something else keeps only what the lister said.
[[nodiscard]] EntryDetails LookAt(int directoryFd, const DirectoryItem& item)
{
    EntryDetails d;
    d.apparent = item.size > 0 ? static_cast<std::uint64_t>(item.size) : 0;
    if (directoryFd < 0)
        return d;
    struct stat st {};
    const std::string name(item.name);
    if (::fstatat(directoryFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
        return d;
    if (S_ISDIR(st.st_mode) != (item.kind == ItemKind::Directory))
        return d;
    return DetailsOf(st);
}

// One info object of the format.
void PutInfo(ExportWriter& out, std::string_view name, const EntryDetails& d, bool directory, bool withDevice,
             bool readError)
{
    out.Put("{\"name\":");
    out.PutName(name);
    out.Put(",\"asize\":");
    out.PutNumber(d.apparent);
    if (d.known) {
        out.Put(",\"dsize\":");
        out.PutNumber(d.usage);
        if (withDevice) {
            out.Put(",\"dev\":");
            out.PutNumber(d.device);
        }
        out.Put(",\"ino\":");
        out.PutNumber(d.inode);
        if (!directory && d.links > 1) {
            out.Put(",\"hlnkc\":true,\"nlink\":");
            out.PutNumber(d.links);
        }
        if (!d.regular)
            out.Put(",\"notreg\":true");
    }
    if (readError)
        out.Put(",\"read_error\":true");
    out.Put("}");
}

// A directory being written: the lister's reader and the export's own
// descriptor of it (-1 when there is none; its entries then carry only
// their sizes).
struct Frame {
    std::unique_ptr<DirectoryReader> owned;
    DirectoryReader* reader = nullptr;
    int fd = -1;
    bool released = false; // `fd` was closed to make room for a child's
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

[[nodiscard]] bool OutOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

// Opens the export's descriptor of the subdirectory `name` of the directory
// on top of the stack. When the process holds as many descriptors as it may,
// the one of the top's parent makes room: that parent is not read again
// before the top is done, and gets it back through "..".
[[nodiscard]] int OpenOwn(std::vector<Frame>& stack, std::string_view name, const EntryDetails& d)
{
    const Frame& top = stack.back();
    if (top.fd < 0 || !d.known)
        return -1;
    const std::string childName(name);
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(top.fd, childName.c_str(), flags);
    if (fd < 0 && OutOfDescriptors(errno) && stack.size() >= 2 && stack[stack.size() - 2].fd >= 0) {
        Frame& parent = stack[stack.size() - 2];
        ::close(parent.fd);
        parent.fd = -1;
        parent.released = true;
        fd = ::openat(top.fd, childName.c_str(), flags);
    }
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != d.device
        || static_cast<std::uint64_t>(st.st_ino) != d.inode) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Ends the directory on top of the stack; gives its parent the descriptor
// back when the parent lent it.
void Leave(std::vector<Frame>& stack)
{
    Frame done = std::move(stack.back());
    stack.pop_back();
    done.owned.reset();
    if (!stack.empty() && stack.back().released) {
        Frame& parent = stack.back();
        parent.released = false;
        if (done.fd >= 0) {
            const int fd = ::openat(done.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat st {};
            if (fd >= 0 && ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == parent.device
                && static_cast<std::uint64_t>(st.st_ino) == parent.inode)
                parent.fd = fd;
            else if (fd >= 0)
                ::close(fd);
        }
    }
    if (done.fd >= 0)
        ::close(done.fd);
}

}  // namespace

ExportOutcome WriteTreeExport(DirectoryReader& reader, const std::string& rootPath, const std::string& rootName,
                              int fd)
{
    ExportWriter out(fd);
    out.Put("[1,2,{\"progname\":\"volmar-report\",\"progver\":\"1.00\",\"timestamp\":");
    out.PutNumber(static_cast<std::uint64_t>(std::time(nullptr)));
    out.Put("},\n[");

    std::vector<Frame> stack;
    Frame root;
    root.reader = &reader;
    root.fd = ::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EntryDetails rootDetails;
    struct stat st {};
    if (root.fd >= 0 && ::fstat(root.fd, &st) == 0)
        rootDetails = DetailsOf(st);
    root.device = rootDetails.device;
    root.inode = rootDetails.inode;
    PutInfo(out, rootName, rootDetails, true, true, false);
    stack.push_back(std::move(root));

    DirectoryItem item;
    while (!stack.empty()) {
        if (out.Failed()) { // the file is lost anyway: read no further
            while (!stack.empty())
                Leave(stack);
            break;
        }
        Frame& top = stack.back();
        if (!top.reader->Next(item)) {
            out.Put("]");
            Leave(stack);
            continue;
        }
        const EntryDetails d = LookAt(top.fd, item);
        out.Put(",\n");
        if (item.kind == ItemKind::File) {
            PutInfo(out, item.name, d, false, false, false);
            continue;
        }
        std::unique_ptr<DirectoryReader> child = top.reader->OpenChild(item.name);
        const bool otherDevice = d.known && d.device != top.device;
        out.Put("[");
        if (!child) { // cannot be read: the format's read error, an empty directory
            PutInfo(out, item.name, d, true, otherDevice, true);
            out.Put("]");
            continue;
        }
        PutInfo(out, item.name, d, true, otherDevice, false);
        Frame next;
        next.fd = OpenOwn(stack, item.name, d);
        next.owned = std::move(child);
        next.reader = next.owned.get();
        next.device = d.device;
        next.inode = d.inode;
        stack.push_back(std::move(next));
    }
    out.Put("]\n");
    return out.Finish();
}

namespace {


}  // namespace

int RunTreeExport(const std::string& target, const std::string& file, std::ostream& err)
{
    ScanRequest request;
    std::string error;
    if (!ResolveTreeTarget(target, request, error) || !RootAnswers(target, request, error)) {
        err << "volmar-report: " << error << '\n';
        return ExitBadCall;
    }
    // The read-ahead opens a child before it hands it out, so an unreadable
    // directory is known when the export opens it and can be marked.
    auto lister = MakeSystemLister();
    int openError = 0;
    const std::unique_ptr<DirectoryReader> root = lister->OpenRoot(request.RootReadPath, &openError);
    if (!root) {
        err << "volmar-report: " << QuotedName(request.RootReadPath) << " ist nicht lesbar: "
            << SystemErrorText(openError) << '\n';
        return ExitBadCall;
    }
    // The format names the top directory by its absolute path.
    std::string rootName = request.RootReadPath;
    if (char* real = ::realpath(request.RootReadPath.c_str(), nullptr)) {
        rootName = real;
        std::free(real);
    }

    const bool toStandardOutput = file == "-";
    const int fd = toStandardOutput ? STDOUT_FILENO
                                    : ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        err << "volmar-report: Exportdatei " << QuotedName(file) << " lässt sich nicht anlegen: "
            << SystemErrorText(errno) << '\n';
        return ExitExportFailed;
    }
    ExportOutcome outcome = WriteTreeExport(*root, request.RootReadPath, rootName, fd);
    if (!toStandardOutput && ::close(fd) != 0 && outcome.written)
        outcome = {false, errno};
    if (!outcome.written) {
        err << "volmar-report: Export nach " << (toStandardOutput ? std::string("die Standardausgabe") : QuotedName(file))
            << " nicht vollständig geschrieben: " << SystemErrorText(outcome.writeError) << '\n';
        return ExitExportFailed;
    }
    return 0;
}

}  // namespace volmar
