// The selection pass: the TreeFigures of the directory on the selected line,
// read again from disk. The set of directories comes from the table; only the
// files are read anew, so changed files are seen, new directories are not.
//
// The pass yields after every entry it reads. A newer selection made inside a
// yield runs a pass of its own; the interrupted pass then stops reading,
// finishes on what it had and starts again for the line selected now. Once
// the host reports the tree closing, the pass reads nothing more from the
// table, which may already be freed.
#pragma once

#include <cstdint>

#include "tree/directory_listing.h"
#include "tree/directory_table.h"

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
};

struct SelectionSettings {
    std::int64_t ClusterSize = 0;
    bool HasVolumeLabel = false;
    // As ScanRequest::ListedUsage: the bytes on disk as the listing tells them.
    bool ListedUsage = false;
};

// Runs the pass for the selected line of `host` on `table`.
void SelectionPass(const DirectoryTable& table, TreeFigures& figures, const SelectionSettings& settings,
                   DirectoryLister& lister, SelectionHost& host);

}  // namespace volmar
