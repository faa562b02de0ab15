// The directory scanner: reads the whole tree of one drive (or one directory)
// into a DirectoryTable, counts the files and adds up their sizes, as stored
// and rounded up to whole clusters, into the TreeFigures. It reports on a
// ProgressSink, lets the window system run at fixed points through a
// ScanHost, and stops early when the host says so (the user confirmed the
// cancel question, or the program is ending).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "listing/directory_listing.h"
#include "tree/directory_table.h"

namespace volmar {

// The shared cancel flag: cleared when the progress dialog is shown, set when
// the user confirms its cancel question; the scanner only reads it.
bool& ScanAborted();

// Told of every directory the scan records and every file it counts, with
// the bytes on disk it counts each with (those of TatsBytesGes), for whoever
// keeps more of the tree than the table does: the picture of the tree. It
// is called between the scan's yields, never inside one, and changes
// nothing of what the scan does.
class ScanObserver {
public:
    virtual ~ScanObserver() = default;
    // A file counted in the directory of table entry `directory`.
    virtual void FileCounted(std::uint32_t directory, const DirectoryItem& item, std::int64_t usage) = 0;
    // Entry `index` recorded below `parent`; `usage` is what the directory
    // itself takes (its cluster, or its listed blocks).
    virtual void DirectoryRecorded(std::uint32_t parent, std::uint32_t index, std::int64_t usage) = 0;
};

// What the scanner calls on the progress dialog. Each new text is meant to be
// painted at once, since no events are delivered between two yields.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void SetProgressTitle(const std::string& title) = 0;
    // Makes the dialog visible; this clears ScanAborted.
    virtual void ShowProgress() = 0;
    virtual void ShowCurrentPath(const std::string& path) = 0;
    virtual void ShowHeadline(const std::string& headline) = 0;
    virtual void ShowDirectoryCount(const std::string& count) = 0;
    virtual void ShowFileCount(const std::string& count) = 0;
};

// A sink that shows nothing (the report program).
class SilentProgress final : public ProgressSink {
public:
    void SetProgressTitle(const std::string&) override {}
    void ShowProgress() override { ScanAborted() = false; }
    void ShowCurrentPath(const std::string&) override {}
    void ShowHeadline(const std::string&) override {}
    void ShowDirectoryCount(const std::string&) override {}
    void ShowFileCount(const std::string&) override {}
};

// The scanner's surroundings: the yield and the test whether to stop.
class ScanHost {
public:
    virtual ~ScanHost() = default;
    // Lets the window system deliver every pending event.
    virtual void Yield() = 0;
    // Tested after every entry: true ends the scan (ScanAborted, or the
    // program ending).
    [[nodiscard]] virtual bool StopRequested() = 0;
    // Lets the window system run while the scanner waits for a listing that
    // the read-ahead has not brought yet (every few milliseconds of waiting;
    // not at all when the disk keeps up). The fixed yields of the scan are
    // those of Yield(); these come on top, so that cancel and closing work
    // while a disk is slow.
    virtual void WaitForDisk() { Yield(); }
    // Whether WaitForDisk() sleeps until something may end the wait (an
    // event of the window system, or WakeFromDisk()); otherwise it returns
    // at once and is called again every few milliseconds of waiting.
    [[nodiscard]] virtual bool SleepsForDisk() const { return false; }
    // Ends a sleeping WaitForDisk() (or makes the next one return at once):
    // the listing waited for may have arrived. Called from any thread.
    virtual void WakeFromDisk() {}
};

// A host with no window system: nothing to yield to, stops on ScanAborted,
// which nothing sets while it waits for a disk: it sleeps until woken.
class PlainScanHost final : public ScanHost {
public:
    void Yield() override {}
    bool StopRequested() override { return ScanAborted(); }
    void WaitForDisk() override { m_sleep.Sleep(); }
    bool SleepsForDisk() const override { return true; }
    void WakeFromDisk() override { m_sleep.Wake(); }

private:
    WakeableSleep m_sleep;
};

// The per-cent headline's words while a drive is scanned.
inline constexpr const char* ScanHeadlineWords = "...scanne Verzeichnisse";

// What one scan reads.
struct ScanRequest {
    // Told of what the scan counts; none when nullptr.
    ScanObserver* Observer = nullptr;
    std::string RootName;        // "C:", or the directory named to the report program
    std::string RootReadPath;    // where the root lies in the file tree
    std::int64_t ClusterSize = 0; // 0: sizes are not rounded, directories add nothing
    bool HasVolumeLabel = false;
    double UsedBytes = 1.0;      // divisor of the per-cent headline; never 0
    // The drive did not answer when the drives were surveyed ("???", -1):
    // it is not read at all, its tree is the empty root, at once.
    bool Unreachable = false;
    // The bytes on disk are those the listing tells (its blocks) instead of
    // the sizes rounded to clusters: a saved scan of another program, which
    // records them but no cluster size. Directories then add their own
    // blocks, and ClusterSize is 0.
    bool ListedUsage = false;
    // What goes between the names of a shown path (the progress dialog's
    // current path, the tree window's path panel): "\\" after a drive's
    // "C:", "/" below a saved scan's root.
    char DisplaySeparator = '\\';
    // The words of the per-cent headline before " - Erledigt zu N%".
    std::string HeadlineWords = ScanHeadlineWords;
    // How far the reading has come, 0 to 1, where it is known better than by
    // the bytes found (a saved scan: the part of its file read); the
    // per-cent headline then shows it.
    std::function<double()> ReadFraction;
    // Keeps the device and inode of every directory in the table (16 bytes
    // more each), so that an action on a directory later can make sure it
    // is still the one scanned: the tree window on this machine's drives.
    bool KeepIdentities = false;
};

// A directory the scan could not read (whole): it counts with what was read
// of it, nothing when it could not be opened.
struct UnreadDirectory {
    std::uint32_t Index = 0; // its entry in the table
    int Error = 0;           // errno of the failure
    bool Opened = false;     // false: could not be opened; true: its listing ended short
};

// Whether a directory the scan or a selection pass met counts as not read
// whole, given the errno `error` of its failure (0: none). `childOpen`: the
// failure is that of opening a subdirectory by its name. Not a failure: the
// mount point of another mount (EXDEV: another drive), a wait the user gave
// up (ECANCELED), and a subdirectory that is gone (listing::VanishedOnOpen:
// removed, replaced by a file, or a handle its server forgot, since it was
// listed or since the scan).
[[nodiscard]] bool IsReadFailure(int error, bool childOpen);

struct ScanOutcome {
    bool RootReadable = false;   // false: the root could not be opened (counts as empty)
    int RootError = 0;           // errno of that failure, 0 when unknown or not tried
    bool Stopped = false;        // the host asked to stop before the end
    bool TableFull = false;      // a directory was met after the table was full
    std::vector<UnreadDirectory> Unread; // in the order they were met
};

// Fills `table` and `figures` for `request` (ScanDrive): resets the figures,
// sets the progress title to "Bearbeite Laufwerk " and the root name, shows
// the progress, reads the tree depth-first and adds the root's directory
// clusters. On return the progress is still shown.
ScanOutcome ScanDrive(const ScanRequest& request, DirectoryTable& table, TreeFigures& figures,
                      DirectoryLister& lister, ProgressSink& sink, ScanHost& host);

// The per-cent headline for `bytes` read of `usedBytes`, `words` followed by
// " - Erledigt zu N%", or "" when the value is `lastPercent` (which then
// stays); otherwise `lastPercent` takes the new value.
[[nodiscard]] std::string ScanPercentHeadline(double bytes, double usedBytes, int& lastPercent,
                                              const std::string& words = ScanHeadlineWords);

}  // namespace volmar
