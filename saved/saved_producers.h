// How the fields of a saved directory are read, by the program that wrote
// the file (the table of producers in saved_scan_parser.h): whose sizes a
// directory's entry holds (its own, its branch's, none), and what a
// directory that recorded its branch's figures adds at the end of its list.
#pragma once

#include <cstdint>

#include "listing/directory_listing.h"
#include "saved/saved_scan_parser.h"

namespace volmar {

// The producer's habits that change the reading.
struct SavedProducer {
    bool Gdu = false;       // gdu: directories without sizes count 4096 bytes
    bool GduTotals = false; // gdu 5.37 or later: a directory's sizes are its branch's
};

[[nodiscard]] SavedProducer ProducerOf(const SavedScanMetadata& meta);

// The figures of a directory whose entry holds those of its branch.
struct SavedTotals {
    bool Active = false;
    std::uint64_t Items = 0; // entries of the branch, the directory itself included
    std::uint64_t Asize = 0;
    std::uint64_t Dsize = 0;
};

[[nodiscard]] SavedTotals TotalsOf(const SavedProducer& producer, const SavedEntryInfo& info);

// The 512-byte blocks handed out with the directory `info` itself: its own
// dsize, gdu's 4096 bytes where gdu recorded none, nothing where the entry
// holds branch totals (its own blocks come with RecordedItem()).
[[nodiscard]] std::uint64_t DirectoryBlocks(const SavedProducer& producer, const SavedEntryInfo& info,
                                            const SavedTotals& totals);

// The bytes on disk an entry stands for in its directory's branch total.
[[nodiscard]] std::uint64_t EntryBytes(const SavedEntryInfo& info, const SavedTotals& totals, bool directory,
                                       std::uint64_t blocks);

// The item a directory with branch totals hands out after its last entry:
// its own blocks (its dsize less `entryBytes`, those of its `entries`), or,
// cut off at a depth (no entries, more items than itself), its recorded
// contents as files, counted once. false for a directory without totals.
[[nodiscard]] bool RecordedItem(const SavedTotals& totals, std::uint64_t entries, std::uint64_t entryBytes,
                                DirectoryItem& item);

// 512-byte blocks of `bytes`, rounded up.
[[nodiscard]] std::uint64_t BlocksOf(std::uint64_t bytes);

}  // namespace volmar
