// Fuzz target of the saved-scan reader: any bytes are opened as a saved
// scan (plain, or gzip or zstd compressed), scanned and, when the file is
// sound, read again by selection passes. Besides never crashing, hanging or leaking, the reader must tell a
// fault within the file, and a pass over the root must find exactly what the
// scan found.
//
// Built with libFuzzer (clang) this is LLVMFuzzerTestOneInput alone; built
// otherwise (VOLMAR_FUZZ_LOOP) a main() mutates the seed files given on its
// command line for a given number of seconds.
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "saved/compressed_input.h"
#include "saved/saved_scan_lister.h"
#include "tree/scanner.h"
#include "tree/selection_pass.h"

namespace {

using namespace volmar;

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "fuzz_saved_scan: %s\n", what);
    std::abort();
}

// `size`: the bytes of the file, or 0 for a compressed one, whose faults
// lie in the decompressed scan, which may be longer.
void CheckFault(const SavedScanFault& fault, std::size_t size)
{
    if (fault.Reason.empty())
        Broken("a fault without a reason");
    if (size != 0 && fault.Offset > size)
        Broken("a fault beyond the end of the file");
}

void ReadSound(SavedScanLister& lister, std::size_t size)
{
    const ScanRequest request = SavedScanRequest(lister);
    DirectoryTable table(100'000);
    TreeFigures scanned;
    SilentProgress progress;
    PlainScanHost host;
    const ScanOutcome outcome = ScanDrive(request, table, scanned, lister, progress, host);
    if (lister.Failed()) {
        CheckFault(lister.Fault(), size);
        return;
    }
    if (!outcome.RootReadable)
        Broken("the root of a sound file is not readable");
    const SelectionSettings settings{request.ClusterSize, false, request.ListedUsage};
    for (const std::int64_t line : {std::int64_t{0}, std::int64_t{table.Count() / 2}, std::int64_t{table.Count()}}) {
        TreeFigures figures;
        FixedLineHost selected(line);
        SelectionPass(table, figures, settings, lister, selected);
        if (lister.Failed())
            Broken("a selection pass met a fault the scan did not");
        if (line == 0 && !table.IsFull()
            && (figures.FilesGes != scanned.FilesGes || figures.BytesGes != scanned.BytesGes
                || figures.TatsBytesGes != scanned.TatsBytesGes || figures.AnhAeste != scanned.AnhAeste))
            Broken("the root's selection pass differs from the scan");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::memfd_create("saved-scan", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const bool compressed =
        CompressionOf(std::string_view(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 4)))
        != Compression::None;
    if (compressed)
        size = 0;
    SavedScanFault fault;
    std::unique_ptr<SavedScanLister> lister = SavedScanLister::Open(path, fault);
    ::close(fd);
    if (!lister)
        CheckFault(fault, size);
    else
        ReadSound(*lister, size);
    return 0;
}

#ifdef VOLMAR_FUZZ_LOOP
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// fuzz_saved_scan SECONDS SEED...: mutates the seeds (bytes changed,
// inserted, removed, runs copied from another seed) until the time is up.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "Aufruf: fuzz_saved_scan SEKUNDEN SAAT...\n");
        return 2;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[1]));
    std::vector<std::string> seeds;
    for (int a = 2; a < argc; ++a) {
        std::ifstream in(argv[a], std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static const char Tokens[] = "[]{},:\"\\0123456789-.eEtrufalsn u";
    std::mt19937_64 random(20261224);
    long runs = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::string input = seeds[random() % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = input.empty() ? 0 : random() % (input.size() + 1);
            const char token = Tokens[random() % (sizeof Tokens - 1)];
            switch (random() % 5) {
            case 0: if (at < input.size()) input[at] = token; break;
            case 1: input.insert(at, 1, token); break;
            case 2: if (at < input.size()) input.erase(at, 1 + random() % 8); break;
            case 3: if (at < input.size()) input[at] = static_cast<char>(random()); break;
            default: {
                const std::string& other = seeds[random() % seeds.size()];
                const std::size_t from = other.empty() ? 0 : random() % other.size();
                input.insert(at, other.substr(from, random() % 64));
            }
            }
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        ++runs;
    }
    std::printf("fuzz_saved_scan: %ld Eingaben ohne Fehler\n", runs);
    return 0;
}
#endif
