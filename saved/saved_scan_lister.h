// A saved scan as a directory lister: the scanner, the tree lines, the
// figures and the selection pass read a file written by `ncdu -o`, `gdu -o`
// or `volmar-report --export` exactly as they read a drive.
//
// The file is read as the readers ask for it, never held: a depth-first
// scan reads it once from its first byte to its last, a reader keeps only
// the offsets of the subdirectories it passed without opening them (so that
// the selection pass can open them afterwards), and a directory passed over
// is skipped by its brackets alone. Every entry is handed out as the file
// lists it: hard links as often as they occur (as the scanner meets them on
// a disk), entries marked excluded not at all, other entries ("notreg") as
// files. A directory marked with a read error lists what the file holds of
// it and tells RecordedReadError by Error(). Directories whose producer
// recorded their branch's figures end their listing with what those
// figures add (ItemKind::OwnUsage, ItemKind::Summary).
//
// The first fault in the file (truncated, garbage, a number out of range, a
// forged name, nesting deeper than MaxSavedScanDepth) ends every listing;
// Failed() and Fault() tell it with its byte offset, and a caller must then
// refuse the result instead of showing what was read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "listing/directory_listing.h"
#include "saved/saved_scan_parser.h"
#include "tree/scanner.h"

namespace volmar {

struct SavedScanShared;

class SavedScanLister final : public DirectoryLister {
public:
    // Opens `file` ("-": standard input; anything but a directory, also a
    // FIFO or /dev/fd/N; gzip or zstd compressed or not) and reads its head.
    // nullptr when it cannot be opened or its head is no saved scan; `fault`
    // then says why (offset 0 for a file that cannot be opened).
    [[nodiscard]] static std::unique_ptr<SavedScanLister> Open(const std::string& file, SavedScanFault& fault);
    ~SavedScanLister() override;

    [[nodiscard]] const SavedScanMetadata& Metadata() const;
    // The name the file gives its top directory (the scanned path).
    [[nodiscard]] const std::string& RootName() const;
    // The facts the file records of its top directory (its name stays valid
    // as long as the lister).
    [[nodiscard]] DirectoryItem RootItem() const;
    // How much of the input was read, 0 to 1 (0 for a stream of unknown
    // length; saved_scan_input.h).
    [[nodiscard]] double ShareRead() const;
    // The furthest byte any reader has parsed up to now.
    [[nodiscard]] std::uint64_t BytesRead() const;

    [[nodiscard]] bool Failed() const;
    [[nodiscard]] const SavedScanFault& Fault() const;

    // A stream waits for its data through `waiter`, so that the window runs
    // meanwhile and a cancel ends the wait (and the reading: the scan is
    // then refused as cut short).
    ListingWaiter* SetWaiter(ListingWaiter* waiter) override;

    // The saved root, whatever `path` says.
    [[nodiscard]] std::unique_ptr<DirectoryReader> OpenRoot(const std::string& path, int* error = nullptr) override;

private:
    explicit SavedScanLister(std::shared_ptr<SavedScanShared> shared);
    std::shared_ptr<SavedScanShared> m_shared;
};

// The scan of a saved scan as the report program and the tree window run
// it: the saved root's name; the cluster size this program's own export
// recorded, so that the cluster-rounded figures are those of the original
// scan; for the files of other producers the bytes on disk they recorded.
// The per-cent headline follows the reading of the file.
// The shown paths are the saved root as written and "/" below it.
[[nodiscard]] ScanRequest SavedScanRequest(const SavedScanLister& lister);

// The per-cent headline's words while a saved scan is read.
inline constexpr const char* SavedScanHeadlineWords = "...lese gespeicherten Scan";

// The one German line that tells a fault of `file`: its name, the byte
// position and the reason; for a file that could not be opened, its name
// and why ("gespeicherter Scan "x" ist nicht lesbar: nicht vorhanden").
[[nodiscard]] std::string SavedScanFaultText(const std::string& file, const SavedScanFault& fault);

// The same as the sentence of a window's warning that refuses the file:
// "Der gespeicherte Scan "x" ist nicht lesbar: nicht vorhanden.", "Der
// gespeicherte Scan "x" ist fehlerhaft bei Byte 1.234: negativer Wert."
[[nodiscard]] std::string SavedScanRefusalText(const std::string& file, const SavedScanFault& fault);

// Whether `target` names a saved scan rather than a directory: "-"
// (standard input) or anything that is not a directory. Looked at where a
// mount that hangs cannot hold the program.
[[nodiscard]] bool IsSavedScanTarget(const std::string& target);

}  // namespace volmar
