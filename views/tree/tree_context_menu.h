// The context menu of the tree list: the right mouse button on a line, the
// menu key or Shift+F10 on the current line open it. Its entries act on the
// directory of that line through TreeActions; a later window (or a later
// entry of this menu) adds its own with AddEntry, and all of them are built
// anew for every opening, so that each says for that directory whether it
// can be done.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QString>

class QEvent;
class QListView;
class QMenu;

namespace volmar {

class TForm2;
class TreeActions;

// One entry: its German text, whether it is offered for a directory (an
// index of the open table; a missing test offers it always), and what it
// does.
struct TreeMenuEntry {
    QString Text;
    std::function<bool(std::uint32_t)> Enabled;
    std::function<void(std::uint32_t)> Run;
    bool SeparatorBefore = false;
    QString IconName; // of the desktop's icon theme; empty for none
};

class TreeContextMenu final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TreeContextMenu)
public:
    // Installs the menu on `list`, the tree list of `window`.
    TreeContextMenu(TForm2& window, QListView* list);
    ~TreeContextMenu() override;

    // The actions the entries call; also for other windows that show the
    // same directories (the tiles of a map of the drive).
    [[nodiscard]] TreeActions& Actions() { return *m_actions; }

    // Adds `entry` after those there are.
    void AddEntry(TreeMenuEntry entry);

    // A menu for directory `index` with every entry, parented to `parent`;
    // the caller shows and deletes it. Entries not offered are disabled.
    [[nodiscard]] QMenu* MenuFor(std::uint32_t index, QWidget* parent) const;

    // A menu for the file `fileName` directly in directory `index`, which
    // its lister met as inode `inode`: the file manager on it, its path, the
    // trash.
    [[nodiscard]] QMenu* MenuForFile(std::uint32_t index, const std::string& fileName, std::uint64_t inode,
                                     QWidget* parent) const;

    // Shows the menu for `index` at `globalPos` and returns at once.
    void PopUp(std::uint32_t index, const QPoint& globalPos);
    // Shows `menu` (made by MenuFor or MenuForFile) at `globalPos`; it is
    // deleted once it closes.
    void PopUp(QMenu* menu, const QPoint& globalPos);

    // The menu shown last, while it is open (for tests); nullptr otherwise.
    [[nodiscard]] QMenu* OpenMenu() const { return m_open; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PopUpAtCurrentLine();

    TForm2& m_window;
    QListView* m_list;
    QWidget* m_viewport;
    TreeActions* m_actions;
    std::vector<TreeMenuEntry> m_entries;
    QMenu* m_open = nullptr;
};

}  // namespace volmar
