#include "tree/selection_pass.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tree/tree_lines.h"

namespace volmar {

namespace {

// The open directories from the root down to the one being read. A pass
// visits its branch in table order, so each directory is opened from its
// parent, which is still open, and no path is resolved twice.
//
// Opening may wait for the disk and let the window system run meanwhile: the
// window may close then and free the table, so the chain takes every name
// from the table before it opens anything, and stops once the tree closes.
class ReaderChain {
public:
    ReaderChain(const DirectoryTable& table, DirectoryLister& lister, SelectionHost& host)
        : m_table(table), m_lister(lister), m_host(host)
    {
    }

    // The reader of entry `j`; nullptr when it cannot be read. Entries must
    // come in table order, each below the first one asked for. A directory
    // on the way down that could not be opened for a reason the scan names
    // (IsReadFailure) is put in `failure`; its Error is 0 when none was.
    // Below a directory that could not be opened every reader is nullptr,
    // with no failure of its own.
    DirectoryReader* Open(std::uint32_t j, UnreadDirectory& failure)
    {
        failure = {};
        if (m_open.empty()) {
            OpenFromRoot(j, failure);
        } else {
            const std::uint32_t parent = m_table.Parent(j);
            while (!m_open.empty() && m_open.back().Index != parent)
                m_open.pop_back();
            if (m_open.empty()) {
                OpenFromRoot(j, failure);
            } else {
                DirectoryReader* above = m_open.back().Reader.get();
                m_open.push_back({j, OpenBelow(above, j, m_table.Name(j), failure)});
            }
        }
        return m_open.back().Reader.get();
    }

private:
    struct OpenDirectory {
        std::uint32_t Index;
        std::unique_ptr<DirectoryReader> Reader;
    };

    void OpenFromRoot(std::uint32_t j, UnreadDirectory& failure)
    {
        std::vector<std::pair<std::uint32_t, std::string>> chain;
        for (std::uint32_t p = j; p != 0 && p != NoParent; p = m_table.Parent(p))
            chain.emplace_back(p, std::string(m_table.Name(p)));
        const std::string rootPath = m_table.RootReadPath();
        int error = 0;
        m_open.push_back({0, m_lister.OpenRoot(rootPath, &error)});
        if (!m_open.back().Reader && IsReadFailure(error, false))
            failure = {0, error, false};
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            DirectoryReader* above = m_host.TreeClosing() ? nullptr : m_open.back().Reader.get();
            m_open.push_back({it->first, OpenBelow(above, it->first, it->second, failure)});
        }
    }

    // The subdirectory `name` (entry `index`) of `above`, which may be
    // nullptr (not open itself).
    static std::unique_ptr<DirectoryReader> OpenBelow(DirectoryReader* above, std::uint32_t index,
                                                      std::string_view name, UnreadDirectory& failure)
    {
        if (!above)
            return nullptr;
        std::unique_ptr<DirectoryReader> reader = above->OpenChild(name);
        if (!reader && IsReadFailure(above->ChildError(), true))
            failure = {index, above->ChildError(), false};
        return reader;
    }

    const DirectoryTable& m_table;
    DirectoryLister& m_lister;
    SelectionHost& m_host;
    std::vector<OpenDirectory> m_open;
};

// The passes run nested on the window thread: each newer click runs a whole
// pass inside a yield of the one before. The record tells an interrupted pass
// whether a newer one has already completed the figures of the line
// selected now.
struct PassRecord {
    std::uint64_t Started = 0;     // number of the pass started last
    std::uint64_t CompletedBy = 0; // number of the pass that completed last
    std::int64_t CompletedLine = -1;
    const TreeFigures* Figures = nullptr;
    const DirectoryTable* Table = nullptr;
};

PassRecord& Passes()
{
    static PassRecord record;
    return record;
}

class Pass {
public:
    Pass(const DirectoryTable& table, TreeFigures& figures, const SelectionSettings& settings,
         DirectoryLister& lister, SelectionHost& host)
        : m_table(table), m_figures(figures), m_settings(settings), m_lister(lister), m_host(host)
    {
    }

    SelectionOutcome Run()
    {
        PassWaiter waiter(*this);
        WaiterScope scope(m_lister, waiter);
        PassRecord& passes = Passes();
        for (;;) {
            const std::int64_t sel = m_host.SelectedLine();
            if (m_host.TreeClosing())
                return {};
            if (sel < 0 || sel > static_cast<std::int64_t>(m_table.Count()))
                return {}; // no line selected
            m_number = ++passes.Started;
            const std::uint64_t number = m_number;
            ResetFigures(m_figures);
            m_host.ShowFigures(FigureMode::Computing);

            m_selected = sel;
            m_direct = 0;
            m_unread.clear();
            const auto i = static_cast<std::uint32_t>(sel);
            const std::uint32_t last = SubtreeEnd(m_table, i);
            m_figures.AnhAeste = last - i;
            ReaderChain chain(m_table, m_lister, m_host);
            for (std::uint32_t j = i; j <= last; ++j) {
                // Once the window closes the table may be gone; once another
                // line is selected the rest of the branch is not read.
                if (Interrupted())
                    break;
                CountDirectoryFiles(chain, i, j);
            }
            if (m_host.TreeClosing())
                return {};
            if (NewerPassCompleted(number)) {
                // The figures are already those of the line selected now: they
                // stay as they are, in their done style.
                m_host.ShowFigures(FigureMode::Done);
                return {};
            }

            AddDirectoryClusters(m_figures, m_direct, m_settings.ClusterSize, m_settings.HasVolumeLabel);
            m_host.ShowFigures(FigureMode::Done);
            if (m_host.TreeClosing())
                return {};
            if (m_host.SelectedLine() == sel && passes.Started == number) {
                passes.CompletedBy = number;
                passes.CompletedLine = sel;
                passes.Figures = &m_figures;
                passes.Table = &m_table;
                return {true, std::move(m_unread)};
            }
        }
    }

private:
    // While the pass waits for a listing, the window system runs; a newer
    // click or the window closing ends the waiting.
    class PassWaiter final : public ListingWaiter {
    public:
        explicit PassWaiter(Pass& pass) : m_pass(pass) {}
        bool GiveUpWaiting() override
        {
            m_pass.m_host.WaitForDisk();
            return m_pass.Interrupted();
        }
        bool SleepsUntilWoken() const override { return m_pass.m_host.SleepsForDisk(); }
        void Wake() override { m_pass.m_host.WakeFromDisk(); }

    private:
        Pass& m_pass;
    };

    // A newer click, also one that came back to this line, or the window
    // closing.
    bool Interrupted()
    {
        return m_host.SelectedLine() != m_selected || Passes().Started != m_number || m_host.TreeClosing();
    }

    // Whether a pass started after pass `number` has completed the figures of
    // the line selected now, with no click since.
    bool NewerPassCompleted(std::uint64_t number) const
    {
        const PassRecord& passes = Passes();
        return passes.CompletedBy > number && passes.CompletedBy == passes.Started && passes.Figures == &m_figures
               && passes.Table == &m_table && passes.CompletedLine == m_host.SelectedLine();
    }

    void CountDirectoryFiles(ReaderChain& chain, std::uint32_t i, std::uint32_t j)
    {
        if (m_table.Depth(j) == m_table.Depth(i) + 1)
            m_direct = SaturatingAdd(m_direct, 1);
        UnreadDirectory failure;
        DirectoryReader* reader = chain.Open(j, failure);
        if (!reader) {
            NoteUnread(failure);
            return;
        }
        DirectoryItem item;
        while (reader->Next(item)) {
            m_host.Yield();
            if (Interrupted())
                return;
            if (item.Kind == ItemKind::Summary) {
                AddRecordedFiles(m_figures, static_cast<std::int64_t>(std::min<std::uint64_t>(item.Count, MaxFigureCount)),
                                 item.Size, RecordedUsage(item), j == i);
                continue;
            }
            if (item.Kind == ItemKind::OwnUsage) {
                // The blocks of directory j itself: they belong to its
                // parent, within the branch unless j is the selected one.
                if (m_settings.ListedUsage && j != i)
                    AddDirectoryUsage(m_figures, ListedBytes(item), m_table.Depth(j) == m_table.Depth(i) + 1);
                continue;
            }
            if (item.Kind != ItemKind::File) {
                if (m_settings.ListedUsage && item.Kind == ItemKind::Directory)
                    AddDirectoryUsage(m_figures, ListedBytes(item), j == i);
                continue;
            }
            if (m_settings.ListedUsage)
                AddFileUsage(m_figures, item.Size, ListedBytes(item), j == i);
            else
                AddFile(m_figures, item.Size, m_settings.ClusterSize, j == i);
            if (m_figures.FilesGes % 101 == 100)
                m_host.ShowFigures(FigureMode::Computing);
        }
        if (IsReadFailure(reader->Error(), false))
            NoteUnread({j, reader->Error(), true});
    }

    ByteSum RecordedUsage(const DirectoryItem& item) const
    {
        return m_settings.ListedUsage ? ListedBytes(item) : ClusterRounded(m_settings.ClusterSize, item.Size);
    }

    // Keeps a directory that could not be read whole. A listing cut short by
    // a newer click or the window closing is no failure of the drive.
    void NoteUnread(const UnreadDirectory& unread)
    {
        if (unread.Error != 0 && !Interrupted())
            m_unread.push_back(unread);
    }

    const DirectoryTable& m_table;
    TreeFigures& m_figures;
    const SelectionSettings& m_settings;
    DirectoryLister& m_lister;
    SelectionHost& m_host;
    std::int64_t m_selected = -1;
    std::uint64_t m_number = 0;
    std::int64_t m_direct = 0;
    std::vector<UnreadDirectory> m_unread; // of the round under way
};

}  // namespace

SelectionOutcome SelectionPass(const DirectoryTable& table, TreeFigures& figures, const SelectionSettings& settings,
                               DirectoryLister& lister, SelectionHost& host)
{
    return Pass(table, figures, settings, lister, host).Run();
}

}  // namespace volmar
