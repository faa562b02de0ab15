#include "platform/windows.h"

#include <algorithm>

#include <QApplication>
#include <QApplicationStateChangeEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace volmar {

namespace {

// How long after showing a window its activation still belongs to the show.
constexpr int ShowActivationWindowMs = 500;

// Watches every window activation of the application, so that an
// ActivationWatcher can tell where the focus came from: from another VOLMAR
// window, or from another application (the application was inactive) or a
// modal box of its own (a message box or the printer dialog). Installed once
// on the application object; application-wide filters see each event before
// the filters of its window.
class ActivationTracker final : public QObject {
public:
    static ActivationTracker& instance()
    {
        static ActivationTracker* tracker = [] {
            auto* t = new ActivationTracker;
            t->setParent(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(t);
            return t;
        }();
        return *tracker;
    }

    // Whether the activation now being delivered to `window` brings the
    // focus from another non-modal VOLMAR window.
    [[nodiscard]] bool cameFromVolmarWindow(const QWidget* window) const
    {
        return m_current == window && m_currentFromVolmar;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ApplicationStateChange:
            if (watched == QCoreApplication::instance()
                && static_cast<QApplicationStateChangeEvent*>(event)->applicationState()
                       != Qt::ApplicationActive)
                m_applicationLeft = true;
            break;
        case QEvent::WindowActivate:
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow()) {
                // Qt activates the new window before it deactivates the old
                // one, so the window activated last is the one focus left.
                const QWidget* previous = m_current.data();
                m_currentFromVolmar = !m_applicationLeft && previous && previous != w
                                      && !previous->isModal()
                                      && previous->windowModality() == Qt::NonModal;
                m_applicationLeft = false;
                m_current = w;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    ActivationTracker() = default;

    QPointer<QWidget> m_current;
    bool m_currentFromVolmar = false;
    bool m_applicationLeft = false;
};

}  // namespace

void ShowSideWindow(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

void CenterOnScreen(QWidget* window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!window || !screen)
        return;
    const QRect area = screen->availableGeometry();
    const QPoint centred = area.center() - QPoint(window->width() / 2, window->height() / 2);
    // A window as wide or high as the screen is not pushed a pixel off its edge.
    window->move(std::clamp(centred.x(), area.left(), std::max(area.left(), area.right() + 1 - window->width())),
                 std::clamp(centred.y(), area.top(), std::max(area.top(), area.bottom() + 1 - window->height())));
}

void SetFixedClientSize(QWidget* window, int width, int height)
{
    window->setFixedSize(width, height);
}

ActivationWatcher::ActivationWatcher(QWidget* window, std::function<void()> handler)
    : QObject(window), m_window(window), m_handler(std::move(handler))
{
    ActivationTracker::instance();
    window->installEventFilter(this);
}

ActivationWatcher::~ActivationWatcher() = default;

bool ActivationWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // Showing is an activation of its own; the window activation that
        // the window system delivers right after it is the same one.
        m_pendingShow = true;
        // A window system that never activates the window must not swallow
        // the next real activation: after a moment the show is over.
        QTimer::singleShot(ShowActivationWindowMs, this, [this] { m_pendingShow = false; });
        if (m_handler)
            m_handler();
        break;
    case QEvent::Hide:
        m_pendingShow = false;
        break;
    case QEvent::WindowActivate:
        if (m_pendingShow)
            m_pendingShow = false;
        else if (ActivationTracker::instance().cameFromVolmarWindow(m_window) && m_handler)
            m_handler();
        break;
    case QEvent::WindowDeactivate:
        m_pendingShow = false;
        break;
    default:
        break;
    }
    return false;
}

QFont SystemFont(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    return font;
}

QFont TerminalFont(int pixelSize)
{
    return SystemFont(pixelSize);
}

QFont SansFont(int pointSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(pointSize);
    return font;
}

QFont SansPixelFont(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace volmar
