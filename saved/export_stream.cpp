/*
 * Sends export text to a descriptor, unchanged or through a compressor, behind one Write and
 * Finish interface. CompressionOfName picks the format from a file name and MakeExportStream
 * builds the matching stream. Both compressors run a Pump loop that fills a fixed buffer, writes
 * it out and repeats; Write and Finish differ only in the flush mode they pass. Finish has to
 * follow the last Write, because the destructors release the compressor without writing what it
 * still holds.
 */
#include "saved/export_stream.h"

#include <zlib.h>
#include <zstd.h>
#include <cerrno>
#include <vector>

#include "base/write_all.h"

namespace volmar {

namespace {

[[nodiscard]] bool EndsWith(const std::string& text, std::string_view ending)
{
    // The comparison is strict, so a file called just ".gz" counts as having no ending and stays
    // uncompressed.
    return text.size() > ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

class PlainStream final : public ExportStream {
public:
    explicit PlainStream(int fd) : m_fd(fd) {}
    int Write(std::string_view data) override { return WriteAll(m_fd, data); }
    int Finish() override { return 0; }

private:
    int m_fd;
};

// gzip as the gzip program writes it (one member, default level): what
// `zcat` and every reader of .gz files take.
class GzipStream final : public ExportStream {
public:
    explicit GzipStream(int fd) : m_fd(fd), m_out(OutSize)
    {
        // Window bits of 15 ask for the largest window, and the added 16 makes zlib write a gzip
        // header and trailer instead of its own. A failed init is only remembered here; Pump then
        // answers EIO.
        m_ready = deflateInit2(&m_z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~GzipStream() override
    {
        if (m_ready)
            deflateEnd(&m_z);
    }
    int Write(std::string_view data) override { return Pump(data, Z_NO_FLUSH); }
    int Finish() override { return Pump({}, Z_FINISH); }

private:
    static constexpr std::size_t OutSize = 128 * 1024;

    int Pump(std::string_view data, int flush)
    {
        if (!m_ready)
            return EIO;
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        m_z.avail_in = static_cast<uInt>(data.size());
        for (;;) {
            m_z.next_out = reinterpret_cast<Bytef*>(m_out.data());
            m_z.avail_out = static_cast<uInt>(m_out.size());
            const int result = deflate(&m_z, flush);
            // Z_BUF_ERROR is let through: it only says that no progress was possible, as when the
            // round before filled the buffer exactly and nothing more was pending.
            if (result == Z_STREAM_ERROR)
                return EIO;
            const std::size_t produced = m_out.size() - m_z.avail_out;
            if (produced > 0)
                if (const int error = WriteAll(m_fd, std::string_view(m_out.data(), produced)))
                    return error;
            // A full buffer may mean more output is pending, so used-up input alone does not end
            // the loop. Finishing goes on until the trailer is out.
            if (flush == Z_FINISH ? result == Z_STREAM_END : m_z.avail_in == 0 && m_z.avail_out != 0)
                return 0;
        }
    }

    int m_fd;
    z_stream m_z{};
    bool m_ready = false;
    std::vector<char> m_out;
};

// zstd at its default level, one frame, with the content's checksum: what
// `zstd -d` and ncdu 2 (`ncdu -f` of a file it wrote with -c) read.
class ZstdStream final : public ExportStream {
public:
    explicit ZstdStream(int fd) : m_fd(fd), m_cctx(ZSTD_createCCtx()), m_out(ZSTD_CStreamOutSize())
    {
        if (m_cctx)
            ZSTD_CCtx_setParameter(m_cctx, ZSTD_c_checksumFlag, 1);
    }
    ~ZstdStream() override { ZSTD_freeCCtx(m_cctx); }
    int Write(std::string_view data) override { return Pump(data, ZSTD_e_continue); }
    int Finish() override { return Pump({}, ZSTD_e_end); }

private:
    int Pump(std::string_view data, ZSTD_EndDirective mode)
    {
        if (!m_cctx)
            return ENOMEM;
        ZSTD_inBuffer in{data.data(), data.size(), 0};
        for (;;) {
            ZSTD_outBuffer out{m_out.data(), m_out.size(), 0};
            const std::size_t left = ZSTD_compressStream2(m_cctx, &out, &in, mode);
            if (ZSTD_isError(left))
                return EIO;
            if (out.pos > 0)
                if (const int error = WriteAll(m_fd, std::string_view(m_out.data(), out.pos)))
                    return error;
            // While continuing, zstd may keep data inside for a later call, so consumed input is
            // enough. At the end the result tells how much is still to be flushed, and only 0
            // means the frame is complete.
            if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size)
                return 0;
        }
    }

    int m_fd;
    ZSTD_CCtx* m_cctx;
    std::vector<char> m_out;
};

}  // namespace

ExportCompression CompressionOfName(const std::string& file)
{
    if (EndsWith(file, ".gz"))
        return ExportCompression::Gzip;
    if (EndsWith(file, ".zst"))
        return ExportCompression::Zstd;
    return ExportCompression::None;
}

std::unique_ptr<ExportStream> MakeExportStream(int fd, ExportCompression compression)
{
    switch (compression) {
    case ExportCompression::Gzip:
        return std::make_unique<GzipStream>(fd);
    case ExportCompression::Zstd:
        return std::make_unique<ZstdStream>(fd);
    case ExportCompression::None:
        break;
    }
    return std::make_unique<PlainStream>(fd);
}

}  // namespace volmar
