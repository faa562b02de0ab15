/*
 * Builds the context menus for a directory and for a single file, and opens the directory menu on
 * a right click or by key. The directory menu comes from a table of entries whose callbacks take a
 * directory index, while the file menu is put together in place. A list event passes through
 * eventFilter to PopUp, which keeps the open menu in m_open. List rows serve directly as directory
 * indexes, so a chosen action runs only while the table generation is still the one its menu was
 * built under.
 */
#include "views/tree/tree_context_menu.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <utility>

#include <QContextMenuEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>

#include "views/tree/tree_actions.h"
#include "views/tree/tree_window.h"

namespace volmar {

TreeContextMenu::TreeContextMenu(TForm2& window, QListView* list)
    : QObject(&window), m_window(window), m_list(list), m_viewport(list->viewport()),
      m_actions(new TreeActions(window))
{
    // As a child, the actions object lives until the QObject base is destroyed, after m_entries is
    // gone, so the reference its callbacks hold stays good.
    m_actions->setParent(this);
    TreeActions& actions = *m_actions;
    // The bool before the icon name asks for a separator above the entry, which splits the menu
    // into three groups: show and copy, trash, read again.
    m_entries.push_back({QStringLiteral("Im Dateimanager zeigen"),
                         [&actions](std::uint32_t i) { return actions.CanShowInFileManager(i); },
                         [&actions](std::uint32_t i) { actions.ShowInFileManager(i); }, false,
                         QStringLiteral("system-file-manager")});
    m_entries.push_back({QStringLiteral("Pfad kopieren"),
                         [&actions](std::uint32_t i) { return actions.CanCopyPath(i); },
                         [&actions](std::uint32_t i) { actions.CopyPath(i); }, false, QStringLiteral("edit-copy")});
    m_entries.push_back({QStringLiteral("In den Papierkorb verschieben"),
                         [&actions](std::uint32_t i) { return actions.CanMoveToTrash(i); },
                         [&actions](std::uint32_t i) { actions.MoveToTrash(i); }, true, QStringLiteral("user-trash")});
    m_entries.push_back({QStringLiteral("Zweig neu einlesen"),
                         [&actions](std::uint32_t i) { return actions.CanReadAgain(i); },
                         [&actions](std::uint32_t i) { actions.ReadBranchAgain(i); }, true,
                         QStringLiteral("view-refresh")});
    // Key presses arrive at the list, mouse buttons at its viewport, and menu requests at either,
    // so both are watched.
    m_list->installEventFilter(this);
    m_viewport->installEventFilter(this);
}

TreeContextMenu::~TreeContextMenu() = default;

void TreeContextMenu::AddEntry(TreeMenuEntry entry)
{
    // Menus built from now on show the entry below the earlier ones; a menu already open keeps the
    // entries it was built with.
    m_entries.push_back(std::move(entry));
}

namespace {

// Lets `action` run `run` once the menu has closed, so that its question or
// its reading does not run inside the menu's own loop; and not at all once
// the table changed, since the index it was made for may name another
// directory then.
void RunAfterTheMenu(QAction* action, QObject* context, TreeActions* actions, std::function<void()> run)
{
    // Taken when the menu is built, not at the click: if it was 7 then and the table moves to 8
    // while the menu is open, the chosen action does nothing.
    const std::uint64_t generation = actions->TableGeneration();
    QObject::connect(action, &QAction::triggered, context, [run, generation, actions] {
        QMetaObject::invokeMethod(
            actions, [run, generation, actions] { if (actions->TableGeneration() == generation) run(); },
            Qt::QueuedConnection);
    });
}

}  // namespace

QMenu* TreeContextMenu::MenuFor(std::uint32_t index, QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("TreeContextMenu"));
    for (const TreeMenuEntry& entry : m_entries) {
        if (entry.SeparatorBefore)
            menu->addSeparator();
        QAction* action = menu->addAction(entry.Text);
        if (!entry.IconName.isEmpty())
            action->setIcon(QIcon::fromTheme(entry.IconName));
        // An entry without a test is always enabled. The test is asked once, here, so the menu
        // shows the state at its building.
        action->setEnabled(!entry.Enabled || entry.Enabled(index));
        // The callback is copied together with its index, so the action does not depend on
        // m_entries, which AddEntry may reallocate.
        RunAfterTheMenu(action, &m_window, m_actions, [run = entry.Run, index] { run(index); });
    }
    return menu;
}

QMenu* TreeContextMenu::MenuForFile(std::uint32_t index, const std::string& fileName, std::uint64_t inode,
                                    QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("FileContextMenu"));
    TreeActions* actions = m_actions;
    const std::string path = actions->FilePathOf(index, fileName);
    // Captures by reference are enough here because add is used only within this function; what
    // outlives it is moved into the action.
    const auto add = [&](const char* text, const char* icon, bool enabled, std::function<void()> run) {
        QAction* action = menu->addAction(QIcon::fromTheme(QString::fromLatin1(icon)), QString::fromUtf8(text));
        action->setEnabled(enabled);
        RunAfterTheMenu(action, &m_window, actions, std::move(run));
    };
    struct stat st {};
    // lstat does not follow links, so a symbolic link whose target is gone still counts as
    // present.
    const bool here = ::lstat(path.c_str(), &st) == 0; // a saved scan's file may not be on this machine
    add("Im Dateimanager zeigen", "system-file-manager", actions->CanCopyPath(index) && here,
        [path] { TreeActions::ShowPathInFileManager(path); });
    add("Pfad kopieren", "edit-copy", actions->CanCopyPath(index),
        [path] { TreeActions::CopyToClipboard(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()))); });
    // The device is looked up when the action runs; the generation check just before it ensures
    // that the index still names the same directory.
    add("In den Papierkorb verschieben", "user-trash", actions->CanMoveFileToTrash(index),
        [actions, index, fileName, inode] {
            (void)actions->MoveFileToTrash(index, fileName, actions->DeviceOf(index), inode);
        });
    return menu;
}

void TreeContextMenu::PopUp(std::uint32_t index, const QPoint& globalPos)
{
    PopUp(MenuFor(index, &m_window), globalPos);
}

// Takes over the menu, which deletes itself once closed, and returns without waiting for a choice.
void TreeContextMenu::PopUp(QMenu* menu, const QPoint& globalPos)
{
    if (m_open)
        m_open->close();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_open = menu;
    // A closed menu is destroyed later, from the event loop, when m_open may already hold its
    // successor; without the comparison the old menu's end would clear the new one.
    connect(menu, &QObject::destroyed, this, [this, menu] {
        if (m_open == menu)
            m_open = nullptr;
    });
    menu->popup(globalPos);
}

void TreeContextMenu::PopUpAtCurrentLine()
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return;
    QRect place = m_list->visualRect(current);
    // The current line may be scrolled out of view; it is brought in first, and its rectangle is
    // read again because scrolling moved it.
    if (!place.intersects(m_viewport->rect())) {
        m_list->scrollTo(current);
        place = m_list->visualRect(current);
    }
    // Sixteen pixels into the line, but no further right than the middle of the viewport: with a
    // left edge of 0, a width of 300 gives 16 and a width of 20 gives 10.
    const QPoint at(std::min(place.left() + 16, m_viewport->width() / 2), place.bottom());
    PopUp(static_cast<std::uint32_t>(current.row()), m_viewport->mapToGlobal(at));
}

bool TreeContextMenu::eventFilter(QObject* watched, QEvent* event)
{
    // Only the watched objects are compared here, never asked: while the
    // list is destroyed its viewport still has events to deliver.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // The right button names a line for the menu without selecting it,
        // so that no selection pass starts and the menu opens at once.
        if (watched == m_viewport && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            return true;
        break;
    case QEvent::ContextMenu: {
        if (watched != m_viewport && watched != m_list)
            break;
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (menuEvent->reason() == QContextMenuEvent::Mouse) {
            // Mapped from the global position, since the event's own coordinates belong to
            // whichever of the two widgets received it.
            const QModelIndex line = m_list->indexAt(m_viewport->mapFromGlobal(menuEvent->globalPos()));
            if (line.isValid())
                PopUp(static_cast<std::uint32_t>(line.row()), menuEvent->globalPos());
        } else if (!m_open) {
            // The menu key may come as a key and as a menu request; the
            // key has opened the menu already.
            PopUpAtCurrentLine();
        }
        // Consumed even where no menu opened, as on a click below the last line.
        return true;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Modifiers must match exactly, so Ctrl with the menu key is left to the list.
        const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
        const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        if (watched == m_list && (menuKey || shiftF10)) {
            PopUpAtCurrentLine();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace volmar
