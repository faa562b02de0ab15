/*
 * Hands out the plain bytes of a descriptor whose content may be gzip, zstd or uncompressed. The
 * first Read calls Start, which fetches enough bytes to tell the kinds apart and leaves them in
 * m_input for the decoding. After that Read alternates between refilling m_input and Decode, or
 * for plain data goes through ReadPlain. All reading from the descriptor passes through ReadRaw,
 * and the first failure is kept and ends each later Read with -1.
 */
#include "saved/compressed_input.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/system_error.h"

namespace volmar {

namespace {

// Compressed bytes taken from the descriptor at a time.
constexpr std::size_t InputSize = 128 * 1024;

// Milliseconds between the questions whether to stop waiting for a stream.
constexpr int WaitStep = 50;

[[nodiscard]] std::string ZstdFailureText(std::size_t code)
{
    // Without a raised limit zstd refuses windows above 2^27 bytes, which is 128 MiB. This gets
    // its own text because such data need not be damaged.
    if (ZSTD_getErrorCode(code) == ZSTD_error_frameParameter_windowTooLarge)
        return "zstd-Daten verlangen ein Fenster über 128 MiB (mit --long komprimiert?)";
    return "zstd-Daten beschädigt";
}

}  // namespace

Compression CompressionOf(std::string_view head)
{
    // Past the end the answer is 0x100, which no byte can equal, so a short or empty input matches
    // no magic number.
    const auto byte = [&](std::size_t k) { return k < head.size() ? static_cast<unsigned char>(head[k]) : 0x100u; };
    if (byte(0) == 0x1f && byte(1) == 0x8b)
        return Compression::Gzip;
    if (byte(0) == 0x28 && byte(1) == 0xb5 && byte(2) == 0x2f && byte(3) == 0xfd)
        return Compression::Zstd;
    // A skippable frame (0x184D2A50 to 0x184D2A5F) may open a zstd stream.
    if ((byte(0) & 0xf0) == 0x50 && byte(1) == 0x2a && byte(2) == 0x4d && byte(3) == 0x18)
        return Compression::Zstd;
    return Compression::None;
}

const char* CompressionName(Compression kind)
{
    switch (kind) {
    case Compression::Gzip: return "gzip";
    case Compression::Zstd: return "zstd";
    case Compression::None: break;
    }
    return "";
}

struct CompressedInput::Decoder {
    // Zeroed because inflateInit2 reads the allocator fields; null there selects zlib's own
    // allocation.
    z_stream Zlib {};
    // inflateEnd may be called only after a successful inflateInit2, and the structure itself does
    // not tell.
    bool ZlibReady = false;
    ZSTD_DCtx* Zstd = nullptr;
    // Within a gzip member or a zstd frame: an end of the input here is a
    // cut file.
    bool Open = false;

    ~Decoder()
    {
        if (ZlibReady)
            ::inflateEnd(&Zlib);
        if (Zstd)
            ZSTD_freeDCtx(Zstd);
    }
};

CompressedInput::CompressedInput(int fd) : m_fd(fd)
{
    struct stat st {};
    // A regular file is read straight away. Anything else, also a descriptor whose kind cannot be
    // found out, is polled first, because a pipe or terminal may keep a read waiting.
    m_waitForData = !(::fstat(fd, &st) == 0 && S_ISREG(st.st_mode));
}

// Defined here, where Decoder is a complete type and can be destroyed.
CompressedInput::~CompressedInput() = default;

// Keeps the first reason, since later ones would only be consequences, and returns -1 so that a
// caller can pass it straight on.
std::ptrdiff_t CompressedInput::Fail(std::string text)
{
    if (m_failure.empty())
        m_failure = std::move(text);
    return -1;
}

std::ptrdiff_t CompressedInput::ReadRaw(char* buffer, std::size_t size)
{
    for (;;) {
        if (m_waitForData) {
            pollfd wait {m_fd, POLLIN, 0};
            // With m_giveUp set the wait is cut into steps of 50 ms; without it the poll waits
            // until something happens.
            const int ready = ::poll(&wait, 1, m_giveUp ? WaitStep : -1);
            if (ready < 0 && errno != EINTR)
                return Fail("nicht lesbar: " + SystemErrorText(errno));
            // Only a poll with a time limit returns 0, so m_giveUp is known to be set here.
            if (ready == 0) {
                if (m_giveUp())
                    return Fail("Lesen abgebrochen");
                continue;
            }
        }
        const ssize_t n = ::read(m_fd, buffer, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n < 0)
            return Fail("nicht lesbar: " + SystemErrorText(errno));
        // Counts the bytes as they come from the descriptor, before any decompression.
        m_rawBytes += static_cast<std::uint64_t>(n);
        return n;
    }
}

// Overwrites the buffer from its start, so it may be called only when everything in it has been
// used. At the end of the input it returns true with an empty buffer and m_rawEnd set.
bool CompressedInput::FillInput()
{
    m_inputBegin = 0;
    m_inputEnd = 0;
    const std::ptrdiff_t n = ReadRaw(m_input.get(), InputSize);
    if (n < 0)
        return false;
    if (n == 0)
        m_rawEnd = true;
    m_inputEnd = static_cast<std::size_t>(n);
    return true;
}

bool CompressedInput::FailStart(std::string text)
{
    Fail(std::move(text));
    return false;
}

bool CompressedInput::Start()
{
    m_started = true;
    m_input = std::make_unique<char[]>(InputSize);
    // The magic bytes are at most four: a stream that gives fewer at a time
    // is asked again until it gave them or ended.
    while (m_inputEnd < 4 && !m_rawEnd) {
        const std::ptrdiff_t n = ReadRaw(m_input.get() + m_inputEnd, InputSize - m_inputEnd);
        if (n < 0)
            return false;
        if (n == 0)
            m_rawEnd = true;
        m_inputEnd += static_cast<std::size_t>(n);
    }
    // The bytes looked at are not consumed: they stay in m_input and are the first that Read
    // decodes or copies.
    m_kind = CompressionOf(std::string_view(m_input.get(), m_inputEnd));
    if (m_kind == Compression::None)
        return true;
    m_decoder = std::make_unique<Decoder>();
    if (m_kind == Compression::Gzip) {
        // 15 + 32: the largest window, and a gzip or a zlib header.
        if (::inflateInit2(&m_decoder->Zlib, 15 + 32) != Z_OK)
            return FailStart("gzip-Entpacker nicht verfügbar (zu wenig Speicher)");
        m_decoder->ZlibReady = true;
    } else {
        m_decoder->Zstd = ZSTD_createDCtx();
        if (!m_decoder->Zstd)
            return FailStart("zstd-Entpacker nicht verfügbar (zu wenig Speicher)");
    }
    return true;
}

// Returns the number of bytes delivered, 0 at the end of the data and -1 on failure. Fewer bytes
// than `size` do not mean the end.
std::ptrdiff_t CompressedInput::Read(char* buffer, std::size_t size)
{
    if (!m_failure.empty())
        return -1;
    if (!m_started && !Start())
        return -1;
    // Without room for output the loop below could take an intact stream for one cut short.
    if (size == 0)
        return 0;
    if (m_kind == Compression::None)
        return ReadPlain(buffer, size);
    for (;;) {
        const bool noInput = m_inputBegin == m_inputEnd;
        if (noInput && !m_rawEnd) {
            if (!FillInput())
                return -1;
            continue;
        }
        // The input ended between two members or frames, which is the regular end.
        if (noInput && !m_decoder->Open)
            return 0;
        // Called even without new input, because the decoder may still hold output that did not
        // fit into the caller's last buffer. A result of 0 with input present means that only a
        // header or the like was used up, and the loop goes on.
        const std::ptrdiff_t produced = Decode(buffer, size);
        if (produced != 0)
            return produced;
        if (noInput) // nothing more came out of what was there: cut short
            return Fail(std::string(CompressionName(m_kind)) + "-Daten enden vorzeitig (abgeschnitten?)");
    }
}

// First gives out what Start had fetched, then reads directly into the caller's buffer without a
// copy in between.
std::ptrdiff_t CompressedInput::ReadPlain(char* buffer, std::size_t size)
{
    if (m_inputBegin < m_inputEnd) {
        const std::size_t n = std::min(size, m_inputEnd - m_inputBegin);
        std::memcpy(buffer, m_input.get() + m_inputBegin, n);
        m_inputBegin += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    if (m_rawEnd)
        return 0;
    const std::ptrdiff_t n = ReadRaw(buffer, size);
    if (n == 0)
        m_rawEnd = true;
    return n;
}

// Makes one decoder call on the buffered input and moves m_inputBegin past what it used. Open
// tells Read afterwards whether an end of the input would be regular here.
std::ptrdiff_t CompressedInput::Decode(char* buffer, std::size_t size)
{
    Decoder& d = *m_decoder;
    std::size_t produced = 0;
    if (m_kind == Compression::Gzip) {
        // inflate stops at the end of a member, and files joined together hold several, so the
        // state is reset before each. zstd goes on to the next frame by itself.
        if (!d.Open) { // the next member of several
            ::inflateReset(&d.Zlib);
            d.Open = true;
        }
        d.Zlib.next_in = reinterpret_cast<Bytef*>(m_input.get() + m_inputBegin);
        d.Zlib.avail_in = static_cast<uInt>(m_inputEnd - m_inputBegin);
        d.Zlib.next_out = reinterpret_cast<Bytef*>(buffer);
        // zlib counts in uInt, so a larger buffer is filled only up to 1 GiB per call; the rest is
        // left to the next Read.
        d.Zlib.avail_out = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        const uInt room = d.Zlib.avail_out;
        const int rc = ::inflate(&d.Zlib, Z_NO_FLUSH);
        // avail_in is what inflate left over: with m_inputEnd at 1000 and 200 bytes left, the next
        // call starts at 800.
        m_inputBegin = m_inputEnd - d.Zlib.avail_in;
        produced = room - d.Zlib.avail_out;
        // Z_BUF_ERROR only says that no progress was possible and is no damage; Read decides
        // whether the data were cut short.
        if (rc == Z_STREAM_END)
            d.Open = false;
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            return Fail("gzip-Daten beschädigt");
    } else {
        ZSTD_inBuffer in {m_input.get() + m_inputBegin, m_inputEnd - m_inputBegin, 0};
        ZSTD_outBuffer out {buffer, size, 0};
        const std::size_t rc = ZSTD_decompressStream(d.Zstd, &out, &in);
        m_inputBegin += in.pos;
        if (ZSTD_isError(rc))
            return Fail(ZstdFailureText(rc));
        // zstd returns 0 once a frame is fully decoded and delivered; any other value that is no
        // error means it is still within one.
        d.Open = rc != 0;
        produced = out.pos;
    }
    return static_cast<std::ptrdiff_t>(produced);
}

}  // namespace volmar
