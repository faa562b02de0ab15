// A byte stream read in order that may be compressed: gzip (and zlib) by
// zlib, zstd by libzstd, told apart by the stream's first bytes and not by
// a file name, so that a pipe (`zcat`-less `curl ... |`), a renamed file and
// `ncdu -c`'s output read alike. Several gzip members or zstd frames one
// after the other read as one stream, as gzip -d and zstd -d read them.
//
// The descriptor is never seeked: a pipe, a FIFO, a terminal or a regular
// file work the same. A descriptor that is not a regular file is waited for
// with poll(), so that one opened without blocking (a FIFO whose writer has
// not come yet) is read when its data comes, not taken for empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace volmar {

enum class Compression : std::uint8_t { None, Gzip, Zstd };

// The compression the first bytes of a stream show (as many of them as
// there are, up to four).
[[nodiscard]] Compression CompressionOf(std::string_view head);

// The program's name for a compression, for messages ("gzip", "zstd").
[[nodiscard]] const char* CompressionName(Compression kind);

class CompressedInput {
public:
    // Reads from `fd`, which stays the caller's to close after this is gone.
    explicit CompressedInput(int fd);
    ~CompressedInput();
    CompressedInput(const CompressedInput&) = delete;
    CompressedInput& operator=(const CompressedInput&) = delete;

    // Up to `size` bytes of the decompressed stream into `buffer`: how many
    // (fewer only at the end), 0 at the end, -1 after a failure
    // (FailureText()). Blocks until the data comes.
    [[nodiscard]] std::ptrdiff_t Read(char* buffer, std::size_t size);

    // While a stream has no data, `giveUp` is asked about every 50 ms
    // whether to stop waiting (the window lets its events run in it); true
    // ends the read with "Lesen abgebrochen". Empty: waits without end.
    void SetWaiting(std::function<bool()> giveUp) { m_giveUp = std::move(giveUp); }

    // The compression found: known after the first Read().
    [[nodiscard]] Compression Kind() const { return m_kind; }
    // Bytes taken from the descriptor so far (compressed bytes).
    [[nodiscard]] std::uint64_t RawBytes() const { return m_rawBytes; }
    // Why reading failed, in German, one line: "nicht lesbar: ..." for a
    // failed read, "gzip-Daten beschädigt" and the like.
    [[nodiscard]] const std::string& FailureText() const { return m_failure; }

private:
    struct Decoder;

    bool Start();
    bool FailStart(std::string text);
    std::ptrdiff_t ReadRaw(char* buffer, std::size_t size);
    bool FillInput();
    std::ptrdiff_t Fail(std::string text);
    std::ptrdiff_t ReadPlain(char* buffer, std::size_t size);
    // Decodes what input there is into `buffer`: the bytes it gave, or -1.
    std::ptrdiff_t Decode(char* buffer, std::size_t size);

    int m_fd;
    bool m_waitForData = true;
    bool m_started = false;
    bool m_rawEnd = false;
    Compression m_kind = Compression::None;
    std::uint64_t m_rawBytes = 0;
    std::string m_failure;
    std::unique_ptr<char[]> m_input;
    std::size_t m_inputBegin = 0;
    std::size_t m_inputEnd = 0;
    std::unique_ptr<Decoder> m_decoder;
    std::function<bool()> m_giveUp;
};

}  // namespace volmar
