// What the user can do with a directory of the tree window: show it in the
// desktop's file manager, copy its path, move it to the trash, and read its
// branch again. Each action takes the index of a directory of the open
// table, so that any view of the same tree (the list's context menu, the
// tiles of a map of the drive) calls the same code; moving a single file
// of a directory to the trash is offered for such views too.
//
// After a move to the trash or a new reading the window's table, its lines
// and the figures shown are those of the drive as it is now, without a new
// scan of the drive.
#pragma once

#include <cstdint>
#include <string>

#include <QObject>
#include <QString>

#include "tree/tree_figures.h"
#include "treemap/treemap_data.h"

namespace volmar {

class TForm2;

class TreeActions final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TreeActions)
public:
    explicit TreeActions(TForm2& window);
    ~TreeActions() override;

    // Whether each action can be done for directory `index` now: a table is
    // open and no scan runs, the index names a directory of it, and for the
    // file manager on a saved scan the path exists here; the trash never
    // for the root or a saved scan; a new reading never on a saved scan.
    [[nodiscard]] bool CanShowInFileManager(std::uint32_t index) const;
    [[nodiscard]] bool CanCopyPath(std::uint32_t index) const;
    [[nodiscard]] bool CanMoveToTrash(std::uint32_t index) const;
    [[nodiscard]] bool CanReadAgain(std::uint32_t index) const;
    // For a file directly in directory `index` (on the root too, never on a
    // saved scan).
    [[nodiscard]] bool CanMoveFileToTrash(std::uint32_t index) const;

    // Counts the tables and changes of the table: an index taken under one
    // value names nothing once it changed (TreeChanged).
    [[nodiscard]] std::uint64_t TableGeneration() const;

    // Where directory `index` lies on this machine (not its display path
    // with the drive letter); empty for no such directory.
    [[nodiscard]] QString PathOf(std::uint32_t index) const;
    // Where the file `fileName` directly in directory `index` lies here.
    [[nodiscard]] std::string FilePathOf(std::uint32_t index, const std::string& fileName) const;
    // The device the scan met directory `index` on; 0 where not known.
    [[nodiscard]] std::uint64_t DeviceOf(std::uint32_t index) const;

    // Opens the file manager at the directory, with it selected where the
    // file manager can; otherwise the folder that holds it.
    void ShowInFileManager(std::uint32_t index);
    // Puts the path on the clipboard, and into the X selection where there
    // is one.
    void CopyPath(std::uint32_t index);
    // Asks, then moves the directory to the trash and takes its branch out
    // of the tree and of the figures; says in a box why when it cannot.
    // true when it was moved.
    bool MoveToTrash(std::uint32_t index);
    // The same for the file `fileName` directly in directory `index`, which
    // its lister met as `device` and `inode`; the figures shown lose it
    // (FileMovedToTrash).
    bool MoveFileToTrash(std::uint32_t index, const std::string& fileName, std::uint64_t device,
                         std::uint64_t inode);
    // Reads the branch of `index` again and puts its lines and figures in
    // place of the old ones; the rest of the tree stays. true when done.
    bool ReadBranchAgain(std::uint32_t index);

    // Opens the file manager at `path` (a directory or a file, as the file
    // system names it).
    static void ShowPathInFileManager(const std::string& path);
    // Puts `text` on the clipboard and the X selection.
    static void CopyToClipboard(const QString& text);

signals:
    // The tree changed: a branch left the table or was read again. Views of
    // the same tree redraw; what they know by index may name other
    // directories now.
    void TreeChanged();
    // The file `fileName` (its bytes as stored: `size`) directly in
    // directory `index` went to the trash; the table is unchanged.
    void FileMovedToTrash(std::uint32_t index, const std::string& fileName, std::int64_t size);
    // The branch of directories `index` to `end` (below `parent`) went to
    // the trash and has just left the table; TreeChanged follows.
    void BranchRemoved(std::uint32_t index, std::uint32_t end, std::uint32_t parent);
    // The branch of `index`, which reached to `oldEnd`, was read again and
    // has just been put in the table; `picture` is the new reading's data
    // for the picture (nullptr where none was kept). TreeChanged follows.
    void BranchReplaced(std::uint32_t index, std::uint32_t oldEnd, const TreemapData* picture);

private:
    struct Reading;

    [[nodiscard]] bool TableReady(std::uint32_t index) const;
    // A drive's table is open, no change of it runs and none is refused
    // for the whole tree (a saved scan, a root that could not be read).
    [[nodiscard]] bool CanChangeTree(std::uint32_t index) const;
    [[nodiscard]] bool OnSavedScan() const;
    // Whether the directory `index` (or, `directory` false, a file in it)
    // may not go to the trash: says why in a box, unless no tree is open.
    [[nodiscard]] bool RefusedForTree(std::uint32_t index, bool directory);
    // Reads the branch of `index` anew with the progress dialog; false when
    // it was stopped, or the window closed or opened another tree meanwhile.
    // `keepPicture`: the reading also keeps the picture's data where the
    // window has a picture.
    [[nodiscard]] bool ReadWithProgress(std::uint32_t index, Reading& reading, bool keepPicture = false);
    [[nodiscard]] bool StillShowing(std::uint64_t generation) const;
    // The question before the move of the branch read as `reading`.
    [[nodiscard]] static QString TrashQuestion(const Reading& reading, const std::string& readPath);
    // The window's table, lines and figures after the branch of `index`,
    // whose figures are `branch`, has left the drive.
    void ShowTreeWithout(std::uint32_t index, const FigureValues& branch);
    // Selects `line` (-1: none) without a selection pass.
    void SelectQuietly(std::int64_t line);
    // Redraws the list after the table changed; stops any pass under way.
    void TableChanged();

    TForm2& m_window;
    // A change of the tree is under way (its reading, question or move);
    // its yields let the user ask again, and no other is offered till it ends.
    bool m_busy = false;
};

}  // namespace volmar
