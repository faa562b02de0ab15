// Showing side windows, the activation rule, and the fonts and colours the
// windows share.
#pragma once

#include <functional>

#include <QColor>
#include <QFont>
#include <QObject>

class QWidget;

namespace volmar {

// Makes `window` visible and brings it to the front; never modal. A window
// that is already visible is only brought to the front.
void ShowSideWindow(QWidget* window);

// Places `window` in the middle of the primary screen.
void CenterOnScreen(QWidget* window);

// Gives `window` a fixed client size of `width` x `height` pixels.
void SetFixedClientSize(QWidget* window, int width, int height);

// Runs a window's activation handler when the window is shown and whenever
// keyboard focus comes back to it from another VOLMAR window, but not when
// the user comes back from another application. Install one per window; it
// lives as long as the window.
class ActivationWatcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivationWatcher)
public:
    ActivationWatcher(QWidget* window, std::function<void()> handler);
    ~ActivationWatcher() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    std::function<void()> m_handler;
    bool m_pendingShow = false;
};

// The fixed-pitch "System" font (DejaVu Sans Mono) at `pixelSize` pixels.
[[nodiscard]] QFont SystemFont(int pixelSize = 13);
// The fixed-pitch "Terminal" font with box-drawing characters.
[[nodiscard]] QFont TerminalFont(int pixelSize = 13);
// The sans-serif family ("MS Sans Serif", "Arial") at `pointSize` points.
[[nodiscard]] QFont SansFont(int pointSize);
// The sans-serif family at `pixelSize` pixels.
[[nodiscard]] QFont SansPixelFont(int pixelSize);

// Colours named by the old colour numbers.
// TColor 15780004: the fixed row of the drive tables, the progress dialog.
inline const QColor PaleBlueColour{164, 200, 240};
inline const QColor TealColour{0, 128, 128};
inline const QColor SilverColour{192, 192, 192};

}  // namespace volmar
