// The selection pass: the TreeFigures of the directory on the selected line,
// read again from disk. The set of directories comes from the table; only the
// files are read anew, so changed files are seen, new directories are not.
//
// The pass yields after every entry it reads. A newer selection made inside a
// yield runs a pass of its own; the interrupted pass then stops reading,
// finishes on what it had and starts again for the line selected now. Once
// the host reports the tree closing, the pass reads nothing more from the
// table, which may already be freed.
//
// A directory of the branch that cannot be read whole counts with what was
// read of it, as in the scan; the pass says which they were, so that the
// report program can name them.
#pragma once

#include <cstdint>
#include <vector>

#include "listing/directory_listing.h"
#include "tree/directory_table.h"
#include "tree/scanner.h"

namespace volmar {

enum class FigureMode { Computing, Done };

// What the pass needs of the tree window.
class SelectionHost {
public:
    virtual ~SelectionHost() = default;
    // Index of the selected line, -1 when none; read again at every test.
    [[nodiscard]] virtual std::int64_t SelectedLine() = 0;
    // True once the tree window closes (or the program ends, or the table
    // the pass started on is gone): the pass must end without touching it.
    [[nodiscard]] virtual bool TreeClosing() = 0;
    // Puts the figures on the panels in their computing or done style.
    virtual void ShowFigures(FigureMode mode) = 0;
    // Lets the window system deliver every pending event.
    virtual void Yield() = 0;
    // Lets the window system run while the pass waits for a listing that the
    // read-ahead has not brought yet (every few milliseconds of waiting); on
    // top of the pass's own yields, one for every entry.
    virtual void WaitForDisk() { Yield(); }
    // As ScanHost::SleepsForDisk() and ScanHost::WakeFromDisk().
    [[nodiscard]] virtual bool SleepsForDisk() const { return false; }
    virtual void WakeFromDisk() {}
};

// A pass without a window (the report program, tests): one line stays
// selected, nothing is drawn, nothing closes.
class FixedLineHost final : public SelectionHost {
public:
    explicit FixedLineHost(std::int64_t line) : m_line(line) {}
    std::int64_t SelectedLine() override { return m_line; }
    bool TreeClosing() override { return false; }
    void ShowFigures(FigureMode) override {}
    void Yield() override {}
    // Nothing interrupts it while it waits for a disk: it sleeps until woken.
    void WaitForDisk() override { m_sleep.Sleep(); }
    bool SleepsForDisk() const override { return true; }
    void WakeFromDisk() override { m_sleep.Wake(); }

private:
    std::int64_t m_line;
    WakeableSleep m_sleep;
};

struct SelectionSettings {
    std::int64_t ClusterSize = 0;
    bool HasVolumeLabel = false;
    // As ScanRequest::ListedUsage: the bytes on disk as the listing tells them.
    bool ListedUsage = false;
};

// What a pass leaves behind beside the figures.
struct SelectionOutcome {
    // The figures are this pass's own: the branch of the line still selected
    // read to its end. false when the tree closed, no line was selected, or
    // a newer pass inside one of its yields left its figures standing.
    bool Done = false;
    // The directories of the branch (or above it, on the way down to it)
    // that could not be read whole, by the rules of the scan
    // (IsReadFailure), in the order they were met; empty unless Done. A
    // directory below one that could not be opened is not named again.
    std::vector<UnreadDirectory> Unread;
};

// Runs the pass for the selected line of `host` on `table`.
SelectionOutcome SelectionPass(const DirectoryTable& table, TreeFigures& figures, const SelectionSettings& settings,
                               DirectoryLister& lister, SelectionHost& host);

}  // namespace volmar
