// The actions that change the tree: a directory or a file moved to the
// trash, and a branch read again. Both read from the disk with the progress
// dialog, and both leave the window showing the drive as it is now.
#include "views/tree/tree_actions.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QListView>
#include <QScrollBar>

#include "base/system_error.h"
#include "drives/format.h"
#include "platform/application.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"
#include "platform/yield.h"
#include "tree/branch_edit.h"
#include "tree/display_text.h"
#include "tree/trash.h"
#include "tree/tree_lines.h"
#include "tree/unread_names.h"
#include "treemap/treemap_data.h"
#include "views/tree/progress_dialog.h"
#include "views/tree/tree_list_model.h"
#include "views/tree/tree_window.h"

namespace volmar {

namespace {

// The progress dialog while one branch is read: titled by the directory,
// and with a headline of its own, since no share of the drive tells how
// far the reading has come.
class BranchProgress final : public ProgressSink {
public:
    BranchProgress(ProgressSink& inner, std::string title) : m_inner(inner), m_title(std::move(title)) {}
    void SetProgressTitle(const std::string&) override { m_inner.SetProgressTitle(m_title); }
    void ShowProgress() override
    {
        m_inner.ShowProgress();
        m_inner.ShowHeadline("...scanne Verzeichnisse");
    }
    void ShowCurrentPath(const std::string& path) override { m_inner.ShowCurrentPath(path); }
    void ShowHeadline(const std::string&) override {}
    void ShowDirectoryCount(const std::string& count) override { m_inner.ShowDirectoryCount(count); }
    void ShowFileCount(const std::string& count) override { m_inner.ShowFileCount(count); }

private:
    ProgressSink& m_inner;
    std::string m_title;
};

// The reading's surroundings: the real yield, and a stop when the user
// confirmed the cancel question, or the window closed or the program ends.
class BranchHost final : public ScanHost {
public:
    explicit BranchHost(std::function<bool()> gone) : m_gone(std::move(gone)) {}
    void Yield() override { volmar::Yield(); }
    bool StopRequested() override { return ScanAborted() || m_gone() || ProgramEnding(); }
    // Waits for a slow disk in the event loop, woken by the listing's arrival.
    void WaitForDisk() override { WaitForEvents(); }
    bool SleepsForDisk() const override { return true; }
    void WakeFromDisk() override { m_waker.Wake(); }

private:
    std::function<bool()> m_gone;
    EventLoopWaker m_waker;
};

QString Quoted(const std::string& path)
{
    return QStringLiteral("\u201E") + ToQString(path) + QStringLiteral("\u201C");
}

// The names from below the root down to entry `i`.
std::vector<std::string> NamesDownTo(const DirectoryTable& table, std::uint32_t i)
{
    std::vector<std::string> names;
    for (std::uint32_t p = i; p != 0 && p != NoParent; p = table.Parent(p))
        names.emplace_back(table.Name(p));
    return {names.rbegin(), names.rend()};
}

bool IsAncestor(const DirectoryTable& table, std::uint32_t above, std::uint32_t i)
{
    for (std::uint32_t p = table.Parent(i); p != NoParent; p = table.Parent(p))
        if (p == above)
            return true;
    return false;
}

// `count` with the singular or the plural of its noun.
QString Counted(std::int64_t count, const char* one, const char* many)
{
    return ToQString(FormatThousands(count)) + QLatin1Char(' ') + QString::fromUtf8(count == 1 ? one : many);
}

QString Counted(const ByteSum& bytes, const char* one, const char* many)
{
    return ToQString(FormatRealThousands(bytes)) + QLatin1Char(' ')
           + QString::fromUtf8(bytes == ByteSum(1) ? one : many);
}

// Moves `subject` to the trash on a thread of its own while the window
// system runs: a drive that stops answering (a network mount gone away)
// holds that thread, not the windows. Once the program ends the wait is
// given up; the thread finishes on its own.
TrashOutcome MoveWaiting(const TrashSubject& subject)
{
    struct Move {
        TrashSubject Subject;
        TrashPlaces Places;
        TrashOutcome Outcome;
        std::atomic<bool> Done{false};
    };
    auto move = std::make_shared<Move>();
    move->Subject = subject;
    move->Places = TrashPlacesOfUser(); // read here: the environment is the window thread's
    std::thread([move] {
        move->Outcome = MoveToTrash(move->Subject, move->Places);
        move->Done.store(true, std::memory_order_release);
    }).detach();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    while (!move->Done.load(std::memory_order_acquire) && !ProgramEnding()) {
        volmar::Yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    QApplication::restoreOverrideCursor();
    if (!move->Done.load(std::memory_order_acquire))
        return TrashOutcome{TrashProblem::Failed, ECANCELED, {}, {}, 0};
    return move->Outcome;
}

// Marks a change of the tree under way for one scope.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : m_busy(busy) { m_busy = true; }
    ~BusyScope() { m_busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_busy;
};

}  // namespace

struct TreeActions::Reading {
    BranchReading Branch;
    std::string Shown; // the directory's display path
    std::unique_ptr<TreemapData> Picture; // what the picture needs of the branch, where kept
};

QString TreeActions::TrashQuestion(const Reading& reading, const std::string& readPath)
{
    const FigureValues& b = reading.Branch.Figures;
    QString question = QStringLiteral("Soll %1 mit %2, %3 und %4 (auf dem Laufwerk belegt: %5) in den Papierkorb "
                                      "verschoben werden?")
                           .arg(Quoted(reading.Shown), Counted(b.AnhAeste, "Unterverzeichnis", "Unterverzeichnissen"),
                                Counted(b.FilesGes, "Datei", "Dateien"), Counted(b.BytesGes, "Byte", "Bytes"),
                                Counted(b.TatsBytesGes, "Byte", "Bytes"));
    const std::size_t unread = reading.Branch.Outcome.Unread.size();
    if (unread == 1)
        question += QStringLiteral("\n\nEin Verzeichnis darin ließ sich nicht ganz lesen; was darin nicht gelesen "
                                   "wurde, ist nicht mitgezählt, wird aber mit verschoben.");
    else if (unread > 1)
        question += QStringLiteral("\n\n%1 Verzeichnisse darin ließen sich nicht ganz lesen; was darin nicht "
                                   "gelesen wurde, ist nicht mitgezählt, wird aber mit verschoben.")
                        .arg(ToQString(FormatThousands(static_cast<std::int64_t>(unread))));
    return question + QStringLiteral("\n\n") + ToQString(readPath);
}

bool TreeActions::StillShowing(std::uint64_t generation) const
{
    return m_window.m_open && m_window.m_table && !m_window.m_treeClosing
           && m_window.m_tableGeneration == generation && !ProgramEnding();
}

bool TreeActions::ReadWithProgress(std::uint32_t index, Reading& reading, bool keepPicture)
{
    TForm2& w = m_window;
    const std::uint64_t generation = w.m_tableGeneration;
    reading.Shown = FullPath(*w.m_table, index);
    SilentProgress silent;
    ProgressSink& shown = w.m_progress ? static_cast<ProgressSink&>(*w.m_progress) : silent;
    BranchProgress sink(shown, "Bearbeite Verzeichnis " + DisplayCut(DisplayName(reading.Shown)));
    BranchHost host([this, generation] { return !StillShowing(generation); });
    const SelectionSettings settings{w.m_selection.ClusterSize, w.m_selection.HasVolumeLabel, w.m_savedListedUsage};
    if (keepPicture && w.m_treemap)
        reading.Picture = std::make_unique<TreemapData>();
    reading.Branch = ReadBranch(*w.m_table, index, settings, *w.m_lister, sink, host, reading.Picture.get());
    if (reading.Picture && reading.Branch.Table)
        reading.Picture->Finish(*reading.Branch.Table);
    if (w.m_progress)
        w.m_progress->CloseProgress();
    return StillShowing(generation) && !reading.Branch.Outcome.Stopped;
}

void TreeActions::SelectQuietly(std::int64_t line)
{
    TForm2& w = m_window;
    w.m_refreshing = true;
    if (line < 0) {
        w.DynaTreeListBox->setCurrentIndex(QModelIndex());
        w.DynaTreeListBox->clearSelection();
    } else {
        w.DynaTreeListBox->setCurrentIndex(w.m_model->index(static_cast<int>(line)));
    }
    w.m_refreshing = false;
    w.m_selectedLine = line;
}

void TreeActions::TableChanged()
{
    TForm2& w = m_window;
    // A pass still under way below this call counts the tree as closing
    // and reads nothing more from the changed table.
    ++w.m_tableGeneration;
    // The list stays where the user had scrolled it.
    QScrollBar* vertical = w.DynaTreeListBox->verticalScrollBar();
    QScrollBar* horizontal = w.DynaTreeListBox->horizontalScrollBar();
    const int top = vertical->value();
    const int left = horizontal->value();
    w.m_refreshing = true;
    w.m_model->SetTable(w.m_table.get(), TreeDepth());
    w.DynaTreeListBox->doItemsLayout();
    vertical->setValue(top);
    horizontal->setValue(left);
    w.m_refreshing = false;
    emit TreeChanged();
}

bool TreeActions::RefusedForTree(std::uint32_t index, bool directory)
{
    if (!TableReady(index))
        return true;
    QString why;
    if (OnSavedScan())
        why = QStringLiteral("Ein gespeicherter Scan zeigt ein Laufwerk, wie es einmal war; aus ihm wird nichts in "
                             "den Papierkorb verschoben. Es wurde nichts verändert.");
    else if (directory && index == 0)
        why = ToQString(TrashProblemText(TrashOutcome{TrashProblem::DriveRoot, 0, {}, {}, 0}, {}));
    else if (!m_window.m_rootProblem.isEmpty())
        why = m_window.m_rootProblem;
    if (why.isEmpty())
        return false;
    ShowWarning(why, &m_window);
    return true;
}

bool TreeActions::MoveToTrash(std::uint32_t index)
{
    if (m_busy || RefusedForTree(index, true))
        return false;
    const BusyScope busy(m_busy);
    TForm2& w = m_window;
    const DirIdentity identity = w.m_table->Identity(index);
    TrashSubject subject{w.m_table->RootReadPath(), NamesDownTo(*w.m_table, index), true, identity.Device,
                         identity.Inode};
    Reading reading;
    if (!ReadWithProgress(index, reading))
        return false;
    if (!reading.Branch.Outcome.RootReadable) {
        ShowWarning(Quoted(reading.Shown) + QStringLiteral(" lässt sich nicht lesen (")
                        + ToQString(SystemErrorText(reading.Branch.Outcome.RootError))
                        + QStringLiteral(") und wird darum nicht in den Papierkorb verschoben. Es wurde nichts "
                                         "verändert."),
                    &w);
        return false;
    }
    const FigureValues& b = reading.Branch.Figures;
    const std::uint64_t generation = w.m_tableGeneration;
    const QString question = TrashQuestion(reading, ReadPath(*w.m_table, index));
    if (!AskConfirmationDefaultNo(question, &w) || !StillShowing(generation))
        return false;
    // Checked right before the move: the names lead, without a link, to
    // the very directory the scan met.
    const TrashOutcome outcome = MoveWaiting(subject);
    if (outcome.Problem != TrashProblem::None) {
        if (!ProgramEnding())
            ShowWarning(ToQString(TrashProblemText(outcome, reading.Shown)), &w);
        return false;
    }
    // Closed or opened on another tree meanwhile: nothing to show.
    if (StillShowing(generation))
        ShowTreeWithout(index, b);
    return true;
}

void TreeActions::ShowTreeWithout(std::uint32_t index, const FigureValues& branch)
{
    TForm2& w = m_window;
    DirectoryTable& table = *w.m_table;
    const std::uint32_t end = table.BranchEnd(index);
    const std::uint32_t parent = table.Parent(index);
    const std::int64_t shown = w.m_selectedLine;
    const bool passUnderWay = w.m_passesRunning > 0;
    const bool above = shown < 0 || IsAncestor(table, static_cast<std::uint32_t>(shown), index);
    const bool inside = shown >= index && shown <= end;
    const SelectionSettings settings{w.m_selection.ClusterSize, w.m_selection.HasVolumeLabel, w.m_savedListedUsage};
    const std::uint32_t shownDirectory = shown < 0 ? 0 : static_cast<std::uint32_t>(shown);

    table.RemoveBranch(index);
    emit BranchRemoved(index, end, parent);
    RenumberUnread(w.m_unread, index, end, 0, {});
    TableChanged();
    w.NoteUnread({});
    if (inside) {
        // The directory shown left with the branch: the one that held it
        // is selected, and its figures are read as a click reads them.
        w.DynaTreeListBox->setCurrentIndex(w.m_model->index(static_cast<int>(parent)));
        return;
    }
    const std::int64_t line = shown > static_cast<std::int64_t>(end) ? shown - (end - index + 1) : shown;
    SelectQuietly(line);
    if (passUnderWay && line >= 0) {
        // The figures of the line were still being counted, and that pass
        // has stopped on the changed table: they are counted again.
        w.DynaTreeListBoxClick();
        return;
    }
    if (above)
        SubtractBranch(w.m_figures, branch, settings, parent == shownDirectory);
    w.ShowFigures(FigureMode::Done);
    w.ShowPathOf(static_cast<std::uint32_t>(line < 0 ? 0 : line));
}

bool TreeActions::MoveFileToTrash(std::uint32_t index, const std::string& fileName, std::uint64_t device,
                                  std::uint64_t inode)
{
    if (m_busy || fileName.empty() || RefusedForTree(index, false))
        return false;
    const BusyScope busy(m_busy);
    TForm2& w = m_window;
    std::vector<std::string> names = NamesDownTo(*w.m_table, index);
    names.push_back(fileName);
    const TrashSubject subject{w.m_table->RootReadPath(), names, false, device, inode};
    const std::string shown = FullPath(*w.m_table, index) + "\\" + DisplayName(fileName);
    const std::uint64_t generation = w.m_tableGeneration;
    if (!AskConfirmationDefaultNo(QStringLiteral("Soll die Datei %1 in den Papierkorb verschoben werden?")
                                      .arg(Quoted(shown)),
                                  &w)
        || !StillShowing(generation))
        return false;
    const TrashOutcome outcome = MoveWaiting(subject);
    if (outcome.Problem != TrashProblem::None) {
        if (!ProgramEnding())
            ShowWarning(ToQString(TrashProblemText(outcome, shown)), &w);
        return false;
    }
    if (!StillShowing(generation))
        return true;
    // The file leaves the figures of its directory and those above it; a
    // pass under way counts them anew.
    const std::int64_t line = w.m_selectedLine;
    const auto shownDirectory = static_cast<std::uint32_t>(line < 0 ? 0 : line);
    const bool above = shownDirectory == index || IsAncestor(*w.m_table, shownDirectory, index);
    if (w.m_passesRunning > 0 && line >= 0) {
        ++w.m_tableGeneration;
        w.DynaTreeListBoxClick();
    } else if (above) {
        TreeFigures file;
        AddFile(file, outcome.Size, w.m_savedListedUsage ? 0 : w.m_selection.ClusterSize, true);
        w.m_figures.FilesGes = std::max<std::int64_t>(0, w.m_figures.FilesGes - 1);
        w.m_figures.BytesGes -= file.BytesGes;
        w.m_figures.TatsBytesGes -= file.TatsBytesGes;
        if (shownDirectory == index) {
            w.m_figures.FilesAkt = std::max<std::int64_t>(0, w.m_figures.FilesAkt - 1);
            w.m_figures.BytesAkt -= file.BytesAkt;
            w.m_figures.TatsBytesAkt -= file.TatsBytesAkt;
        }
        w.ShowFigures(FigureMode::Done);
    }
    emit FileMovedToTrash(index, fileName, outcome.Size);
    return true;
}

bool TreeActions::ReadBranchAgain(std::uint32_t index)
{
    if (!CanReadAgain(index))
        return false;
    const BusyScope busy(m_busy);
    TForm2& w = m_window;
    Reading reading;
    if (!ReadWithProgress(index, reading, true))
        return false;
    const ScanOutcome& outcome = reading.Branch.Outcome;
    if (!outcome.RootReadable) {
        ShowWarning(Quoted(reading.Shown) + QStringLiteral(" lässt sich nicht lesen (")
                        + ToQString(SystemErrorText(outcome.RootError))
                        + QStringLiteral("). Der Baum bleibt, wie er war."),
                    &w);
        return false;
    }
    const std::uint32_t oldEnd = w.m_table->BranchEnd(index);
    if (outcome.TableFull || !PutBranchInPlace(*w.m_table, index, reading.Branch)) {
        ShowWarning(Quoted(reading.Shown)
                        + QStringLiteral(" hat mehr Verzeichnisse, als die Baumdarstellung noch fassen kann. Der "
                                         "Baum bleibt, wie er war."),
                    &w);
        return false;
    }
    emit BranchReplaced(index, oldEnd, reading.Picture.get());
    // The note names the branch's directories as this reading found them.
    RenumberUnread(w.m_unread, index, oldEnd, reading.Branch.Table->Count() + 1, outcome.Unread);
    TableChanged();
    w.NoteUnread({});
    SelectQuietly(index);
    static_cast<FigureValues&>(w.m_figures) = reading.Branch.Figures;
    w.ShowFigures(FigureMode::Done);
    w.ShowPathOf(index);
    return true;
}

}  // namespace volmar
