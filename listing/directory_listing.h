// Reading directories for the scanner, the selection pass and the export.
// They see a directory only through this small interface, so that another
// way of reading (the read-ahead, a saved scan, a test's own machine) can
// take the place of the system one without touching the rules of the scan.
// The listers of this machine's file systems and the choice between them
// are in tree/lister_factory.h.
//
// A reader hands out every entry of its directory except "." and "..", in
// the order the file system gives, and says at the end whether it read the
// directory whole (Error()). A reader that waits for another thread lets the
// window system run meanwhile through the lister's ListingWaiter; a slow
// directory is waited for to its end, however long it takes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace volmar {

// What an entry is to a scan. `OtherMount` is the mount point of another
// mount (its contents belong to another drive); only a lister asked for them
// (ListerOptions::ListOtherMounts) hands such entries out, every other
// passes over them.
//
// `Summary` and `OwnUsage` come only from a saved scan whose producer wrote
// a branch's figures instead of (or beside) its entries
// (saved/saved_scan_parser.h). A Summary stands for `Count` files of the
// directory being read that the file does not list one by one, of `Size`
// bytes on `Blocks`. An OwnUsage, the last item of a directory, carries the
// `Blocks` of that directory itself, learnt only once its entries are known;
// they count where a subdirectory's own blocks count, in its parent.
enum class ItemKind : std::uint8_t { File, Directory, OtherMount, Summary, OwnUsage };

// One entry of a directory. `Name` holds the bytes the file system holds and
// stays valid until the next call of Next() on the same reader. The facts
// beyond `Name`, `Kind` and `Size` are those the lister learnt when it looked at
// the entry; 0 where it did not learn them (a lister that reads a saved
// scan may know fewer).
struct DirectoryItem {
    std::string_view Name;
    ItemKind Kind = ItemKind::File;
    std::int64_t Size = 0;      // bytes as stored (a directory's own, which no figure counts)
    std::uint64_t Blocks = 0;   // 512-byte blocks it takes on the disk
    std::uint64_t Device = 0;   // device number of the file system it lies on
    std::uint64_t Inode = 0;
    std::uint32_t Links = 1;    // hard links to it
    std::uint32_t Mode = 0;     // file type and permission bits; 0 unknown
    std::uint64_t Count = 0;    // a Summary's files
};

// The error a reader of a saved scan tells for a directory its producer
// marked as not read whole. The file keeps no reason, so this is no errno
// (those lie below 4096) and the messages say what is known and no more.
inline constexpr int RecordedReadError = 0x10000;

// One open directory, read from its first entry to its last.
class DirectoryReader {
public:
    virtual ~DirectoryReader() = default;

    // The next entry in the order the file system gives; false at the end (a
    // read error ends the listing like its end; Error() tells them apart).
    [[nodiscard]] virtual bool Next(DirectoryItem& item) = 0;

    // Why the listing ended or will end short: 0 while nothing went wrong and
    // once it was read to its end; otherwise the errno of the first failure
    // (the directory could not be read on, or some of its entries could not
    // be looked at). Meaningful once Next() returned false; an earlier
    // answer tells what went wrong so far.
    [[nodiscard]] virtual int Error() const { return 0; }

    // The errno of the last OpenChild() that gave nullptr: why that
    // directory cannot be read. EXDEV for the mount point of another mount
    // (no failure: it belongs to another drive); 0 when not known.
    [[nodiscard]] virtual int ChildError() const { return 0; }

    // Opens the subdirectory `name` of this directory. nullptr when it cannot
    // be read, when it is no directory (any more), or when it is the mount
    // point of another mount. A reader that reads ahead may learn this only
    // later; its reader then lists nothing.
    [[nodiscard]] virtual std::unique_ptr<DirectoryReader> OpenChild(std::string_view name) = 0;
};

// How a reader waits for a listing that another thread reads: the scanner
// and the selection pass let the window system run meanwhile.
class ListingWaiter {
public:
    virtual ~ListingWaiter() = default;
    // Called while a reader waits; true gives up: the reader then lists
    // nothing more. A waiter that SleepsUntilWoken() may sleep in it until
    // something happens that may end the wait (an event of the window
    // system, or Wake()); any other is called every few milliseconds.
    [[nodiscard]] virtual bool GiveUpWaiting() = 0;
    [[nodiscard]] virtual bool SleepsUntilWoken() const { return false; }
    // Ends the sleep of GiveUpWaiting(), or the next one, at once: what a
    // reader waits for may have arrived. Called from any thread.
    virtual void Wake() {}
};

// A sleep that another thread ends, for waiters without a window system:
// Wake() before Sleep() makes the next Sleep() return at once.
class WakeableSleep {
public:
    void Sleep()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_woken.wait(lock, [this] { return m_wake; });
        m_wake = false;
    }
    void Wake()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_wake = true;
        }
        m_woken.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_wake = false;
};

class DirectoryLister {
public:
    virtual ~DirectoryLister() = default;

    // Installs the waiter of the readers' waits from now on and returns the
    // one installed before (nullptr: wait without yielding). A lister that
    // never waits ignores it.
    virtual ListingWaiter* SetWaiter(ListingWaiter* waiter) { return waiter; }

    // Opens `path` as the root of a scan; the file system it lies on is the one
    // the scan stays on. nullptr when it cannot be read; `error` (if given)
    // then receives the errno of the failure.
    [[nodiscard]] virtual std::unique_ptr<DirectoryReader> OpenRoot(const std::string& path,
                                                                    int* error = nullptr) = 0;
};

// Installs a waiter on a lister for one scope and puts the former one back.
class WaiterScope {
public:
    WaiterScope(DirectoryLister& lister, ListingWaiter& waiter)
        : m_lister(lister), m_previous(lister.SetWaiter(&waiter))
    {
    }
    ~WaiterScope() { m_lister.SetWaiter(m_previous); }
    WaiterScope(const WaiterScope&) = delete;
    WaiterScope& operator=(const WaiterScope&) = delete;

private:
    DirectoryLister& m_lister;
    ListingWaiter* m_previous;
};

}  // namespace volmar
