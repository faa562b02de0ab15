// Helpers of the tests of the tree window and the progress dialog: finding a
// control by its name, the drive selection a double-click would make, and a
// record of what a widget painted.
#pragma once

#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>

#include "drives/drive_tables.h"
#include "platform/qt_text.h"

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

// Records each paint of a widget and, for a label, the text it showed then.
class PaintLog final : public QObject {
public:
    explicit PaintLog(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    QStringList texts; // one per paint; empty for a widget that is no label

    [[nodiscard]] int Paints() const { return static_cast<int>(texts.size()); }
    // The text of the last paint; empty before the first.
    [[nodiscard]] QString LastText() const { return texts.isEmpty() ? QString() : texts.back(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            auto* label = qobject_cast<QLabel*>(m_widget);
            texts << (label ? label->text() : QString());
        }
        return false;
    }

private:
    QWidget* m_widget;
};

}  // namespace volmar::testing
