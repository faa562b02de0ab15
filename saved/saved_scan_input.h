// Where the bytes of a saved scan come from for its parser, which reads
// them by offset and comes back to directories it passed (the selection
// pass does). A regular file that is not compressed is read in place with
// pread. Anything else — standard input, a pipe, a FIFO, /dev/fd/N of a
// process substitution, a gzip or zstd file — is taken in order, as the
// parser asks for it, and what was taken is kept in an unnamed temporary
// file in $TMPDIR (/tmp when that is unset or cannot take it) that
// vanishes with the program. So a stream
// is judged as it comes, a stream of garbage at its first bytes, and the
// copy holds no more than the part of the (decompressed) scan read so far:
// at most the scan itself, on the disk and not in memory. When the copy
// cannot be written (the folder full, not writable) reading stops with a
// message, never with a part taken for the whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "saved/compressed_input.h"

namespace volmar {

class SavedScanInput {
public:
    // Reads from `fd`, which it owns from now on, from its current offset.
    explicit SavedScanInput(int fd);
    ~SavedScanInput();
    SavedScanInput(const SavedScanInput&) = delete;
    SavedScanInput& operator=(const SavedScanInput&) = delete;

    // Up to `size` bytes from `pos` of the (decompressed) scan: how many,
    // fewer only at its end; 0 at or past the end; -1 after a failure
    // (FailureText()).
    [[nodiscard]] std::ptrdiff_t ReadAt(std::uint64_t pos, char* buffer, std::size_t size);

    // How a stream is waited for (CompressedInput::SetWaiting); a file read
    // in place never waits.
    void SetWaiting(std::function<bool()> giveUp);

    // Why reading failed, in German, one line.
    [[nodiscard]] const std::string& FailureText() const { return m_failure; }

    // The compression of the input; None until the first ReadAt() of a
    // stream.
    [[nodiscard]] Compression Kind() const;
    // Whether the scan is taken in order and kept in a temporary copy.
    [[nodiscard]] bool Copied() const { return m_stream != nullptr; }

    // How far the input was read, as a share from 0 to 1, for the progress
    // headline: the parser's furthest byte in a file read in place, the
    // compressed bytes taken in a compressed file; 0 for a stream, whose
    // length nobody knows before its end.
    [[nodiscard]] double ShareRead(std::uint64_t furthest) const;

private:
    bool Take(std::uint64_t upTo);
    bool OpenCopy();
    bool Failed(std::string text);

    int m_fd;
    std::uint64_t m_base = 0;       // the descriptor's offset at the start
    std::uint64_t m_inputBytes = 0; // of a regular file from m_base; 0 otherwise
    std::unique_ptr<CompressedInput> m_stream;
    int m_copy = -1;
    std::string m_folder; // where the copy lies
    std::uint64_t m_copied = 0;
    bool m_ended = false;
    std::unique_ptr<char[]> m_chunk;
    std::string m_failure;
};

}  // namespace volmar
