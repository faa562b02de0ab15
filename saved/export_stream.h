// Where the text of an export goes: to a descriptor as it is, or compressed
// as gzip (zlib) or zstd (libzstd) on the way. The export writer hands its
// buffer over in pieces and asks for the end once; the first failure (a full
// disk, a closed pipe, a compressor that refused) is kept and reported.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace volmar {

enum class ExportCompression { None, Gzip, Zstd };

// The compression a file name asks for by its ending: ".gz" gzip, ".zst"
// zstd, any other none.
[[nodiscard]] ExportCompression CompressionOfName(const std::string& file);

class ExportStream {
public:
    virtual ~ExportStream() = default;
    // 0, or the errno of the first failure (EIO for a compressor's own).
    [[nodiscard]] virtual int Write(std::string_view data) = 0;
    // Ends the compressed stream and writes out what is left.
    [[nodiscard]] virtual int Finish() = 0;
};

// A stream to `fd` (which it does not close).
[[nodiscard]] std::unique_ptr<ExportStream> MakeExportStream(int fd, ExportCompression compression);

}  // namespace volmar
