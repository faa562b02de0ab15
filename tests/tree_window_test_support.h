// Helpers of the tests of the tree window and the progress dialog: finding a
// control by its name, the drive selection a double-click would make,
// opening the window and clicking a line, and a record of what a widget
// painted.
#pragma once

#include <cstdint>

#include <QAbstractItemModel>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include "drives/drive_tables.h"
#include "platform/qt_text.h"
#include "platform/windows.h"
#include "tests/tree_test_support.h"
#include "tree/tree_lines.h"
#include "views/tree/tree_window.h"

namespace volmar::testing {

// The control `name` of `window`; ends the test program when there is none,
// since every test after it would only fail the same way.
template <typename T> T* Child(QWidget* window, const char* name)
{
    auto* child = window->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no control %s", name);
    return child;
}

// The sample drive of the window tests below `root`: A { a (5,000 bytes),
// B { 300 files of 1 byte }, C }, D { d (7 bytes) } and 250 files of 10 bytes
// in the root: 4 directories, 552 files, 7,807 bytes. Call it through
// VOLMAR_CHECK.
inline void MakeSampleDrive(const QString& root)
{
    VOLMAR_CHECK(MakeDir(root + "/A/B"));
    VOLMAR_CHECK(MakeDir(root + "/A/C"));
    VOLMAR_CHECK(MakeDir(root + "/D"));
    for (int n = 0; n < 250; ++n)
        VOLMAR_CHECK(MakeFile(root + "/r" + QString::number(n), 10));
    for (int n = 0; n < 300; ++n)
        VOLMAR_CHECK(MakeFile(root + "/A/B/b" + QString::number(n), 1));
    VOLMAR_CHECK(MakeFile(root + "/A/a", 5000));
    VOLMAR_CHECK(MakeFile(root + "/D/d", 7));
}

// Puts into TheDriveSelection() what a double-click on drive C: at `root`
// would: the cluster size, the label flag, used bytes of 1e9.
inline void SelectDrive(const QString& root, std::int64_t cluster = 4096, bool label = false)
{
    DriveSelection& s = TheDriveSelection();
    s.DriveLetter = 'C';
    s.HasVolumeLabel = label;
    s.ClusterSize = cluster;
    s.UsedBytes = 1e9;
    s.ClusterSizeText = "        4.096";
    s.MountPoint = ToUtf8(root);
}

// Opens the tree window as a double-click does (the scan runs inside) and
// waits until it is on the screen. Call it as VOLMAR_CHECK(OpenTreeWindow(w)).
inline void OpenTreeWindow(TForm2* window)
{
    ShowSideWindow(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

// Clicks the line of the directory at `relativePath` ("" for the root) in
// the tree list of `window`. Call it through VOLMAR_CHECK.
inline void ClickTreeLine(TForm2* window, const char* relativePath)
{
    const auto line = FindEntry(*window->Table(), relativePath);
    QVERIFY(line);
    auto* list = Child<QListView>(window, "DynaTreeListBox");
    const QModelIndex index = list->model()->index(static_cast<int>(*line), 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

// Records each paint of a widget and, for a label, the text it showed then.
class PaintLog final : public QObject {
public:
    explicit PaintLog(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    QStringList Texts; // one per paint; empty for a widget that is no label

    [[nodiscard]] int Paints() const { return static_cast<int>(Texts.size()); }
    // The text of the last paint; empty before the first.
    [[nodiscard]] QString LastText() const { return Texts.isEmpty() ? QString() : Texts.back(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            auto* label = qobject_cast<QLabel*>(m_widget);
            Texts << (label ? label->text() : QString());
        }
        return false;
    }

private:
    QWidget* m_widget;
};

}  // namespace volmar::testing
