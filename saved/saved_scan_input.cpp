/*
 * Gives reads at any position over input that may be a pipe or compressed. An uncompressed regular
 * file is read in place, counted from the offset the descriptor had when handed over. Anything
 * else goes through a CompressedInput into an unnamed temporary file, which Take extends only as
 * far as ReadAt needs, and ReadAt answers from that copy. The first failure is kept, and from then
 * on ReadAt returns -1, even for bytes already copied.
 */
#include "saved/saved_scan_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "base/system_error.h"
#include "base/write_all.h"

namespace volmar {

namespace {

// Bytes taken from a stream at a time: as much as the parser's window.
constexpr std::size_t ChunkSize = 256 * 1024;

[[nodiscard]] std::string CopyFolder()
{
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? std::string(dir) : std::string("/tmp");
}

// An unnamed file in `folder`: O_TMPFILE where the file system has it, a
// name removed at once where it does not.
[[nodiscard]] int UnnamedFile(const std::string& folder, int& error)
{
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string name = folder + "/volmar-scan-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    ::unlink(name.c_str());
    return fd;
}

[[nodiscard]] std::ptrdiff_t PreadAll(int fd, char* buffer, std::size_t size, std::uint64_t pos, int& error)
{
    // Such a position would turn negative in the cast to off_t; no file reaches that far, so it
    // reads as the end.
    if (pos > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(pos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        // This is a single successful pread, so the count may be smaller than `size`.
        return n;
    }
}

}  // namespace

SavedScanInput::SavedScanInput(int fd) : m_fd(fd)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        m_base = at > 0 ? static_cast<std::uint64_t>(at) : 0;
        const auto size = static_cast<std::uint64_t>(st.st_size);
        m_inputBytes = size > m_base ? size - m_base : 0;
        char head[4] = {};
        int error = 0;
        // Reading with pread leaves the descriptor's offset alone, so a CompressedInput made below
        // still gets these first bytes.
        const std::ptrdiff_t n = PreadAll(fd, head, sizeof head, m_base, error);
        if (n < 0 || CompressionOf(std::string_view(head, static_cast<std::size_t>(n))) == Compression::None)
            return; // read in place; a failed read is met again by ReadAt()
    }
    m_stream = std::make_unique<CompressedInput>(fd);
}

SavedScanInput::~SavedScanInput()
{
    // The stream reads from m_fd without owning it, so it goes before the descriptor is closed.
    m_stream.reset();
    if (m_copy >= 0)
        ::close(m_copy);
    if (m_fd >= 0)
        ::close(m_fd);
}

void SavedScanInput::SetWaiting(std::function<bool()> giveUp)
{
    if (m_stream)
        m_stream->SetWaiting(std::move(giveUp));
}

Compression SavedScanInput::Kind() const
{
    return m_stream ? m_stream->Kind() : Compression::None;
}

double SavedScanInput::ShareRead(std::uint64_t furthest) const
{
    if (m_inputBytes == 0)
        return 0.0;
    // `furthest` is a position in the decompressed text, while m_inputBytes counts the file as
    // stored, so a stream is measured by its raw bytes. The result is capped at 1 in case the file
    // has grown since it was opened.
    const std::uint64_t read = m_stream ? m_stream->RawBytes() : furthest;
    return std::min(1.0, static_cast<double>(read) / static_cast<double>(m_inputBytes));
}

bool SavedScanInput::Failed(std::string text)
{
    if (m_failure.empty())
        m_failure = std::move(text);
    return false;
}

bool SavedScanInput::OpenCopy()
{
    m_folder = CopyFolder();
    int error = 0;
    m_copy = UnnamedFile(m_folder, error);
    if (m_copy < 0 && m_folder != "/tmp") { // a TMPDIR that is gone or closed
        // The second error is dropped: if /tmp fails too, the message names the first folder and
        // its own error.
        int again = 0;
        m_copy = UnnamedFile("/tmp", again);
        if (m_copy >= 0)
            m_folder = "/tmp";
    }
    if (m_copy < 0)
        return Failed("Zwischenkopie in \"" + m_folder + "\" nicht angelegt: " + SystemErrorText(error));
    m_chunk = std::make_unique<char[]>(ChunkSize);
    return true;
}

// Takes the stream on until the copy holds `upTo` bytes or the stream ended.
bool SavedScanInput::Take(std::uint64_t upTo)
{
    // Whole chunks are taken, so the copy usually ends up holding more than `upTo`. The copy file
    // is made only when the first byte is wanted.
    while (m_copied < upTo && !m_ended) {
        if (m_copy < 0 && !OpenCopy())
            return false;
        const std::ptrdiff_t n = m_stream->Read(m_chunk.get(), ChunkSize);
        if (n < 0)
            return Failed(m_stream->FailureText());
        if (n == 0) {
            m_ended = true;
            break;
        }
        // Each chunk is appended at the copy's file offset, which the pread calls in ReadAt do not
        // move, so reading and extending can alternate.
        if (const int error = WriteAll(m_copy, std::string_view(m_chunk.get(), static_cast<std::size_t>(n))))
            return Failed("Zwischenkopie in \"" + m_folder + "\" nicht geschrieben: " + SystemErrorText(error));
        m_copied += static_cast<std::uint64_t>(n);
    }
    return true;
}

std::ptrdiff_t SavedScanInput::ReadAt(std::uint64_t pos, char* buffer, std::size_t size)
{
    if (!m_failure.empty())
        return -1;
    int error = 0;
    if (!m_stream) {
        const std::ptrdiff_t n = PreadAll(m_fd, buffer, size, m_base + pos, error);
        if (n < 0)
            Failed("nicht lesbar: " + SystemErrorText(error));
        return n;
    }
    // One byte past `pos` is enough to tell data from the end. With 262144 bytes copied and `pos`
    // 300000, one more full chunk makes 524288.
    if (!Take(pos + 1))
        return -1;
    if (pos >= m_copied)
        return 0;
    // The read is limited to what the copy holds: in that case 224288 bytes, even if 262144 were
    // asked for.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_copied - pos));
    const std::ptrdiff_t n = PreadAll(m_copy, buffer, want, pos, error);
    if (n < 0)
        Failed("Zwischenkopie nicht lesbar: " + SystemErrorText(error));
    return n;
}

}  // namespace volmar
