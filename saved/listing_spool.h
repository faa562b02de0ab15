// The listings of the directories an export holds open, from the top
// directory down to the one being written: each directory is read to its
// end before it is written (the format says in the directory's first object
// whether it could be read whole), and then written entry by entry in the
// order it was read. The entries are held in memory up to a budget shared
// by all open listings; the rest of a wide directory goes to an unnamed
// temporary file and is read back once, in order. So the memory of an export
// stays the same however wide a directory is: a million entries in one
// directory cost a few megabytes, not a hundred.
//
// The listings form a stack: a directory's listing is opened (Begin), filled
// (Add), read out (Next) while the listings of its subdirectories are opened
// and closed above it, and closed (End) last.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listing/directory_listing.h"

namespace volmar {

class ListingSpool {
public:
    // `folder`: where the temporary file is made ("" for the system's
    // folder of temporary files); `budget`: the bytes of entries held in
    // memory over all listings.
    explicit ListingSpool(std::string folder, std::size_t budget = DefaultBudget);
    ~ListingSpool();
    ListingSpool(const ListingSpool&) = delete;
    ListingSpool& operator=(const ListingSpool&) = delete;

    static constexpr std::size_t DefaultBudget = 1024 * 1024;

    // Opens a listing above the open ones; it is the one Add and Next work on.
    void Begin();
    // Adds an entry to the top listing (its name copied).
    void Add(const DirectoryItem& item);
    // The next entry of the top listing in the order of Add; false after
    // the last. `item.Name` stays valid until the next call on the spool.
    [[nodiscard]] bool Next(DirectoryItem& item);
    // Closes the top listing.
    void End();

    // The errno of a failed read of the temporary file (entries of it were
    // not handed out), 0 while none failed.
    [[nodiscard]] int Error() const { return m_error; }

    // Entries that went to the temporary file so far (for the tests).
    [[nodiscard]] std::uint64_t Spilled() const { return m_spilled; }

private:
    struct Listing;
    bool Spill(const DirectoryItem& item);
    bool Refill(Listing& listing, std::size_t need);

    std::string m_folder;
    std::size_t m_budget;
    std::size_t m_held = 0;       // bytes held in memory over all listings
    int m_fd = -1;                // the temporary file, once needed
    bool m_fileFailed = false;    // it could not be made or written: memory it is
    std::uint64_t m_fileEnd = 0;  // where the top listing's part of the file ends
    std::uint64_t m_spilled = 0;
    int m_error = 0;
    std::vector<Listing> m_stack;
};

}  // namespace volmar
