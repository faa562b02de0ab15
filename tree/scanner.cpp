#include "tree/scanner.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "drives/format.h"
#include "listing/listing_rules.h"
#include "tree/display_text.h"

namespace volmar {

bool& ScanAborted()
{
    static bool aborted = false;
    return aborted;
}

std::string ScanPercentHeadline(double bytes, double usedBytes, int& lastPercent, const std::string& words)
{
    const double q = bytes * 100.0 / (usedBytes > 0.0 ? usedBytes : 1.0);
    int p = 0;
    if (q > 100.0)
        p = 100;
    else if (q < 0.0 || q != q)
        p = 0;
    else
        p = static_cast<int>(q);
    if (p == lastPercent)
        return {};
    lastPercent = p;
    return words + " - Erledigt zu " + FormatThousands(p) + "%";
}

bool IsReadFailure(int error, bool childOpen)
{
    if (error == 0 || error == EXDEV || error == ECANCELED)
        return false;
    return !childOpen || !listing::VanishedOnOpen(error);
}

namespace {

class WaitForHost final : public ListingWaiter {
public:
    explicit WaitForHost(ScanHost& host) : m_host(host) {}
    bool GiveUpWaiting() override
    {
        m_host.WaitForDisk();
        return m_host.StopRequested();
    }
    bool SleepsUntilWoken() const override { return m_host.SleepsForDisk(); }
    void Wake() override { m_host.WakeFromDisk(); }

private:
    ScanHost& m_host;
};

// One directory being read: ScanDirectory of one level. The levels form a
// stack instead of nested calls, so that no tree is too deep for the stack.
struct Level {
    std::unique_ptr<DirectoryReader> Reader; // nullptr: unreadable, counts as empty
    std::uint32_t Index;                     // its entry in the table
    std::string Path;                        // display path, cut to 255 characters
};

class Scan {
public:
    Scan(const ScanRequest& request, DirectoryTable& table, TreeFigures& figures,
         DirectoryLister& lister, ProgressSink& sink, ScanHost& host)
        : m_request(request), m_table(table), m_figures(figures), m_lister(lister), m_sink(sink),
          m_host(host)
    {
    }

    ScanOutcome Run()
    {
        ResetFigures(m_figures);
        m_lastPercent = -1;
        m_rootSubdirectories = 0;
        m_table.Reset(m_request.RootName, m_request.RootReadPath, m_request.DisplaySeparator);

        const std::string rootPath = DisplayCut(DisplayName(m_request.RootName));
        m_sink.SetProgressTitle("Bearbeite Laufwerk " + rootPath);
        m_sink.ShowProgress();

        // While the scanner waits for a listing, the window system runs and
        // a confirmed cancel or the window closing ends the waiting.
        WaitForHost waiter(m_host);
        WaiterScope scope(m_lister, waiter);
        // The root's path is on the screen before its opening, which is
        // where a slow drive makes the user wait first.
        m_sink.ShowCurrentPath(rootPath);
        auto root = m_request.Unreachable ? nullptr : m_lister.OpenRoot(m_request.RootReadPath, &m_outcome.RootError);
        m_outcome.RootReadable = root != nullptr;
        if (m_outcome.RootReadable)
            m_outcome.RootError = 0;
        else if (!m_request.Unreachable)
            NoteUnread(0, m_outcome.RootError, false);
        m_levels.push_back(Level{std::move(root), 0, rootPath});
        ReadLevels();

        AddDirectoryClusters(m_figures, m_rootSubdirectories, m_request.ClusterSize,
                             m_request.HasVolumeLabel);
        m_outcome.TableFull = m_table.IsFull();
        return m_outcome;
    }

private:
    void ReadLevels()
    {
        DirectoryItem item;
        while (!m_levels.empty()) {
            Level& level = m_levels.back();
            if (m_host.StopRequested()) {
                m_outcome.Stopped = true;
                m_levels.pop_back();
                continue;
            }
            if (!level.Reader || !level.Reader->Next(item)) {
                if (level.Reader)
                    NoteUnread(level.Index, level.Reader->Error(), true);
                m_levels.pop_back();
                continue;
            }

            // While the directory count stands at 10, 21, 32, ... every entry
            // read updates the dialog, so a tree of few directories and many
            // files still shows life until the next directory is found.
            if (m_figures.AnhAeste % 11 == 10) {
                m_host.Yield();
                UpdateScanPercent();
                m_sink.ShowDirectoryCount(FormatThousands(m_figures.AnhAeste));
                m_sink.ShowFileCount(FormatThousands(m_figures.FilesGes));
            }

            if (item.Kind == ItemKind::Directory) {
                EnterDirectory(item);
            } else if (item.Kind == ItemKind::File) {
                CountFile(item);
            } else if (item.Kind == ItemKind::Summary) {
                const ByteSum usage = m_request.ListedUsage ? ListedBytes(item)
                                                            : ClusterRounded(m_request.ClusterSize, item.Size);
                AddRecordedFiles(m_figures, static_cast<std::int64_t>(std::min<std::uint64_t>(item.Count, MaxFigureCount)),
                                 item.Size, usage, m_levels.size() == 1);
            } else if (item.Kind == ItemKind::OwnUsage && m_request.ListedUsage && m_levels.size() >= 2) {
                // The blocks of the directory being read: they count in its
                // parent, as those of a subdirectory do; the root's, as on a
                // drive, nowhere.
                AddDirectoryUsage(m_figures, ListedBytes(item), m_levels.size() == 2);
            }
        }
    }

    void EnterDirectory(const DirectoryItem& item)
    {
        const std::string_view name = item.Name;
        if (m_levels.size() == 1)
            m_rootSubdirectories = SaturatingAdd(m_rootSubdirectories, 1);
        if (!m_table.HasRoom()) {
            // The table is full: this directory and the rest of the one being
            // read are left out; the enclosing level goes on.
            m_table.MarkFull();
            m_levels.pop_back();
            return;
        }
        Level& parent = m_levels.back();
        CountDirectory(m_figures);
        if (m_request.ListedUsage)
            AddDirectoryUsage(m_figures, ListedBytes(item), m_levels.size() == 1);
        const std::uint32_t index = m_table.Append(parent.Index, name);
        // Kept so that an action on the directory later can make sure that
        // what it finds by the name is still the directory scanned.
        if (m_request.KeepIdentities && item.Inode != 0)
            m_table.SetIdentity(index, item.Device, item.Inode);
        // Built in one allocation: this runs once for every directory.
        std::string path;
        path.reserve(parent.Path.size() + 1 + name.size());
        path.append(parent.Path);
        AppendSeparator(path, m_request.DisplaySeparator);
        AppendDisplayName(path, name);
        CutForDisplay(path);
        m_sink.ShowCurrentPath(path);
        auto child = parent.Reader->OpenChild(name);
        if (!child)
            NoteUnread(index, parent.Reader->ChildError(), false, true);
        m_levels.push_back(Level{std::move(child), index, std::move(path)});
        m_sink.ShowCurrentPath(m_levels.back().Path);
        if (m_request.Observer)
            m_request.Observer->DirectoryRecorded(
                m_table.Parent(index), index,
                m_request.ListedUsage ? SaturatingByteProduct(item.Blocks, 512)
                                      : std::max<std::int64_t>(m_request.ClusterSize, 0));
    }

    void CountFile(const DirectoryItem& item)
    {
        if (m_request.ListedUsage)
            AddFileUsage(m_figures, item.Size, ListedBytes(item), m_levels.size() == 1);
        else
            AddFile(m_figures, item.Size, m_request.ClusterSize, m_levels.size() == 1);
        if (m_request.Observer)
            m_request.Observer->FileCounted(m_levels.back().Index, item,
                                            m_request.ListedUsage ? SaturatingByteProduct(item.Blocks, 512)
                                                                  : SaturatingRoundUp(m_request.ClusterSize,
                                                                                      std::max<std::int64_t>(item.Size, 0)));
        // Every 101st file keeps the dialog alive without slowing the scan.
        if (m_figures.FilesGes % 101 == 100) {
            m_host.Yield();
            m_sink.ShowFileCount(FormatThousands(m_figures.FilesGes));
            UpdateScanPercent();
        }
    }

    // Keeps a directory that could not be read whole (IsReadFailure); once
    // the scan is asked to stop, whatever ends short is no failure of the
    // drive.
    void NoteUnread(std::uint32_t index, int error, bool opened, bool childOpen = false)
    {
        if (!IsReadFailure(error, childOpen) || m_host.StopRequested())
            return;
        m_outcome.Unread.push_back({index, error, opened});
    }

    void UpdateScanPercent()
    {
        std::string headline = m_request.ReadFraction
                                   ? ScanPercentHeadline(m_request.ReadFraction(), 1.0, m_lastPercent,
                                                         m_request.HeadlineWords)
                                   : ScanPercentHeadline(m_figures.BytesGes.ToDouble(), m_request.UsedBytes,
                                                         m_lastPercent, m_request.HeadlineWords);
        if (!headline.empty())
            m_sink.ShowHeadline(headline);
    }

    const ScanRequest& m_request;
    DirectoryTable& m_table;
    TreeFigures& m_figures;
    DirectoryLister& m_lister;
    ProgressSink& m_sink;
    ScanHost& m_host;

    std::vector<Level> m_levels;
    std::int64_t m_rootSubdirectories = 0;
    int m_lastPercent = -1;
    ScanOutcome m_outcome;
};

}  // namespace

ScanOutcome ScanDrive(const ScanRequest& request, DirectoryTable& table, TreeFigures& figures,
                      DirectoryLister& lister, ProgressSink& sink, ScanHost& host)
{
    return Scan(request, table, figures, lister, sink, host).Run();
}

}  // namespace volmar
