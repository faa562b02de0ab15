#include "platform/yield.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <glib.h>

#include <atomic>

namespace volmar {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long long> skippedYields{0};
std::atomic<long long> processedYields{0};

// What the yield knows of the event loop of the application's thread. The
// glib-based dispatchers (the ones of the xcb and the offscreen platforms
// unless QT_NO_GLIB is set) run on the thread's default main context, whose
// sources can be asked without polling. Other dispatchers cannot be asked:
// there every yield runs the event loop.
struct EventLoopProbe {
    const QCoreApplication* application = nullptr;
    GMainContext* context = nullptr; // nullptr: the dispatcher cannot be asked
    Clock::time_point lastFullRound{};
};

EventLoopProbe& Probe()
{
    static EventLoopProbe probe;
    return probe;
}

GMainContext* ContextOfDispatcher()
{
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
        return nullptr;
    // The glib dispatcher makes its context the thread's default one.
    GMainContext* context = g_main_context_get_thread_default();
    return context ? context : g_main_context_default();
}

// Whether the sources of the context would deliver nothing now. glib's own
// prepare step asks each source, as every round of the loop does before it
// polls: Qt's posted-event source answers for posted events and for every
// wake-up of the dispatcher (the window system's reader thread wakes it for
// each batch of X events, other threads when they post), the platform's
// sources for queued window system and X events, the timer source for due
// timers. A source found ready keeps its mark, so the round of the event
// loop that follows delivers it.
bool SourcesIdle(GMainContext* context)
{
    if (!g_main_context_acquire(context))
        return false; // another thread runs this loop: let processEvents decide
    gint priority = 0;
    const bool ready = g_main_context_prepare(context, &priority) != FALSE;
    g_main_context_release(context);
    return !ready;
}

// True when nothing is pending for the event loop of the calling thread and
// the loop ran less than FullYieldInterval ago.
bool NothingPending(const QCoreApplication* application, Clock::time_point now)
{
    EventLoopProbe& probe = Probe();
    if (probe.application != application) {
        probe.application = application;
        probe.context = ContextOfDispatcher();
        probe.lastFullRound = {};
    }
    if (!probe.context || now - probe.lastFullRound >= FullYieldInterval)
        return false;
    return SourcesIdle(probe.context);
}

}  // namespace

void Yield()
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    if (QThread::currentThread() != application->thread()) {
        // Not the window thread: its loop is not the one the probe knows.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        processedYields.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const Clock::time_point now = Clock::now();
    if (NothingPending(application, now)) {
        skippedYields.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Probe().lastFullRound = now;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    processedYields.fetch_add(1, std::memory_order_relaxed);
}

YieldCounts YieldStatistics()
{
    return {skippedYields.load(std::memory_order_relaxed), processedYields.load(std::memory_order_relaxed)};
}

}  // namespace volmar
