// The opening of the tree window: the scan of the drive or of a saved scan,
// with the progress dialog showing what is read, and the tree it leaves.
#include "views/tree/tree_window.h"

#include <optional>

#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include "drives/format.h"
#include "drives/inventory.h"
#include "platform/application.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"
#include "platform/yield.h"
#include "tree/display_text.h"
#include "tree/scan_request.h"
#include "tree/scanner.h"
#include "treemap/treemap_data.h"
#include "views/tree/progress_dialog.h"
#include "views/tree/tree_list_model.h"

namespace volmar {

namespace {

// The scan's view of the drive in the window: every call goes to the
// window's lister, and before each the progress dialog puts on the screen
// what it was given and does not show yet, once a frame has passed since it
// last painted, so that the user sees the directory being read while the
// scanner reads. Before the root is read it always does: the first texts of
// a scan are on the screen before anything can wait on the disk.
class ReaderShowingProgress final : public DirectoryReader {
public:
    ReaderShowingProgress(std::unique_ptr<DirectoryReader> inner, TForm3& progress, bool root)
        : m_inner(std::move(inner)), m_progress(progress), m_starting(root)
    {
    }
    bool Next(DirectoryItem& item) override
    {
        m_progress.PaintBeforeReading(m_starting);
        m_starting = false;
        return m_inner->Next(item);
    }
    // The failures are the inner reader's: the scan names the directories
    // it could not read whole by them.
    int Error() const override { return m_inner->Error(); }
    int ChildError() const override { return m_inner->ChildError(); }
    std::unique_ptr<DirectoryReader> OpenChild(std::string_view name) override
    {
        m_progress.PaintBeforeReading(false);
        return Wrapped(m_inner->OpenChild(name), m_progress, false);
    }
    static std::unique_ptr<DirectoryReader> Wrapped(std::unique_ptr<DirectoryReader> reader, TForm3& progress,
                                                    bool root)
    {
        return reader ? std::make_unique<ReaderShowingProgress>(std::move(reader), progress, root) : nullptr;
    }

private:
    std::unique_ptr<DirectoryReader> m_inner;
    TForm3& m_progress;
    bool m_starting; // the root's first entry is still to come
};

class ListerShowingProgress final : public DirectoryLister {
public:
    ListerShowingProgress(DirectoryLister& inner, TForm3& progress) : m_inner(inner), m_progress(progress) {}
    ListingWaiter* SetWaiter(ListingWaiter* waiter) override { return m_inner.SetWaiter(waiter); }
    std::unique_ptr<DirectoryReader> OpenRoot(const std::string& path, int* error) override
    {
        m_progress.PaintBeforeReading(true);
        return ReaderShowingProgress::Wrapped(m_inner.OpenRoot(path, error), m_progress, true);
    }

private:
    DirectoryLister& m_inner;
    TForm3& m_progress;
};

// The progress dialog while a saved scan is read: titled by the file, as
// the window's opening reads the file and no drive, and from its showing on
// headed by the saved scan's per cent, which the scan then carries on.
class SavedScanProgress final : public ProgressSink {
public:
    SavedScanProgress(ProgressSink& inner, std::string title) : m_inner(inner), m_title(std::move(title)) {}
    void SetProgressTitle(const std::string&) override { m_inner.SetProgressTitle(m_title); }
    void ShowProgress() override
    {
        m_inner.ShowProgress();
        int none = -1;
        m_inner.ShowHeadline(ScanPercentHeadline(0.0, 1.0, none, SavedScanHeadlineWords));
    }
    void ShowCurrentPath(const std::string& path) override { m_inner.ShowCurrentPath(path); }
    void ShowHeadline(const std::string& headline) override { m_inner.ShowHeadline(headline); }
    void ShowDirectoryCount(const std::string& count) override { m_inner.ShowDirectoryCount(count); }
    void ShowFileCount(const std::string& count) override { m_inner.ShowFileCount(count); }

private:
    ProgressSink& m_inner;
    std::string m_title;
};

}  // namespace

// The scan's surroundings in the window: the real yield, and a stop when the
// user confirmed the cancel question, the window is closing or the program
// ends.
class TForm2::ScanHostOfWindow final : public ScanHost {
public:
    explicit ScanHostOfWindow(const TForm2& window) : m_window(window) {}
    void Yield() override { volmar::Yield(); }
    bool StopRequested() override { return ScanAborted() || m_window.m_treeClosing || ProgramEnding(); }
    // Waits for a slow disk in the event loop, woken by the listing's arrival.
    void WaitForDisk() override { WaitForEvents(); }
    bool SleepsForDisk() const override { return true; }
    void WakeFromDisk() override { m_waker.Wake(); }

private:
    const TForm2& m_window;
    EventLoopWaker m_waker;
};

ScanRequest TForm2::OpeningRequest()
{
    m_selection = TheDriveSelection();
    m_savedListedUsage = false;
    if (!m_saved) {
        // Kept for the actions of the context menu, which check that a
        // directory is still the one scanned before they touch it.
        ScanRequest request = DriveScanRequest(m_selection, TheDriveInventory());
        request.KeepIdentities = true;
        return request;
    }
    ScanRequest request = SavedScanRequest(*m_saved);
    m_savedListedUsage = request.ListedUsage;
    m_selection.ClusterSize = request.ClusterSize;
    m_selection.HasVolumeLabel = false;
    m_selection.ClusterSizeText = request.ListedUsage || request.ClusterSize <= 0
                                      ? std::string("unbekannt")
                                      : FormatThousands(request.ClusterSize);
    return request;
}

void TForm2::RefuseSavedScan()
{
    const QString text = ToQString(SavedScanRefusalText(m_savedFile, m_saved->Fault()));
    m_saved.reset();
    if (m_progress)
        m_progress->CloseProgress();
    FormClose();
    QTimer::singleShot(0, this, [this, text] {
        if (!m_open)
            hide();
        ShowWarning(text, parentWidget());
    });
}

// The user double-clicked a drive row: the window is being shown.
void TForm2::FormShow()
{
    m_open = true;
    m_treeClosing = false;
    m_table = std::make_unique<DirectoryTable>(m_maxDirectories);
    ++m_tableGeneration;
    m_selectedLine = -1;
    m_rootProblem.clear();
    m_unread.clear();

    const ScanRequest request = OpeningRequest();
    const std::shared_ptr<SavedScanLister> saved = m_saved;
    const ScanOutcome outcome = ScanOpening(request, saved.get());

    if (m_treeClosing || ProgramEnding()) {
        if (m_progress)
            m_progress->CloseProgress();
        FormClose();
        if (!ProgramEnding())
            QTimer::singleShot(0, this, [this] {
                if (!m_open)
                    hide();
            });
        return;
    }

    if (saved && saved->Failed()) {
        RefuseSavedScan();
        return;
    }
    ShowScannedTree(request, outcome);
}

ScanOutcome TForm2::ScanOpening(const ScanRequest& request, SavedScanLister* saved)
{
    DirectoryLister& source = saved ? static_cast<DirectoryLister&>(*saved) : *m_lister;
    SilentProgress silent;
    ProgressSink& shown = m_progress ? static_cast<ProgressSink&>(*m_progress) : silent;
    SavedScanProgress savedProgress(shown, "Lese gespeicherten Scan " + DisplayName(m_savedFile));
    ProgressSink& sink = saved ? static_cast<ProgressSink&>(savedProgress) : shown;
    std::optional<ListerShowingProgress> showing;
    if (m_progress)
        showing.emplace(source, *m_progress);
    DirectoryLister& lister = showing ? static_cast<DirectoryLister&>(*showing) : source;
    ScanHostOfWindow host(*this);
    m_scanning = true;
    // The picture's data is kept as the scan counts, not read again.
    m_treemap = std::make_unique<TreemapData>();
    ScanRequest observed = request;
    observed.Observer = m_treemap.get();
    const ScanOutcome outcome = ScanDrive(observed, *m_table, m_figures, lister, sink, host);
    m_treemap->UnreadDirectories = static_cast<std::int64_t>(outcome.Unread.size());
    m_treemap->Finish(*m_table);
    m_scanning = false;
    return outcome;
}

void TForm2::ShowScannedTree(const ScanRequest& request, const ScanOutcome& outcome)
{
    m_model->SetTable(m_table.get(), TreeDepth());
    // No line is selected, and none shows the focus frame: the list would
    // make its first line the current one when it gets the focus.
    DynaTreeListBox->setCurrentIndex(QModelIndex());
    ShowFigures(FigureMode::Done);
    // The figures shown are the root's, so the path panel names the root;
    // where the root could not be read it says why the tree is empty.
    m_rootProblem = ToQString(RootProblemText(request, outcome));
    ShowPathOf(0);
    NoteUnread(outcome.Unread);
    BaumtiefeScrollBar1->setValue(TreeDepth());
    if (m_progress)
        m_progress->CloseProgress();
    if (outcome.TableFull)
        QTimer::singleShot(0, this, &TForm2::ShowTableFullNotice);
    TreemapAfterScan();
}

// The user closed the window (back button, Esc or the system menu).
void TForm2::FormClose()
{
    m_treeClosing = true;
    m_open = false;
    m_selectedLine = -1;
    m_model->SetTable(nullptr, TreeDepth());
    TreemapAfterScan(); // the picture lets go of the table first
    m_treemap.reset();
    m_table.reset();
    m_saved.reset(); // the next opening reads a drive again
    m_unread.clear();
    NoteUnread({});
}

void TForm2::ShowTableFullNotice()
{
    if (!m_open || !m_table || !m_table->IsFull())
        return;
    ShowInformation(QStringLiteral("Das Laufwerk hat mehr Verzeichnisse, als die Baumdarstellung fassen kann. "
                                   "Eingelesen sind die ersten %1 Verzeichnisse; weitere Verzeichnisse und ihre "
                                   "Dateien fehlen, und die Zahlen gelten nur für den eingelesenen Teil.")
                        .arg(ToQString(FormatThousands(m_table->Count()))),
                    this);
}

}  // namespace volmar
