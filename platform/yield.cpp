#include "platform/yield.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <dlfcn.h>
#include <glib.h>

#include <atomic>

namespace volmar {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long long> skippedYields{0};
std::atomic<long long> processedYields{0};

// The main context of the window thread's event loop, and whether anyone
// woke it since its last round: set by every g_main_context_wakeup() on it
// (see the end of this file), cleared when the yield runs the loop.
std::atomic<GMainContext*> watchedContext{nullptr};
std::atomic<bool> contextWoken{false};
// The interposed wake-up behaves as where glib's own cannot be found (tests).
std::atomic<bool> glibWakeUpLost{false};

// How often the yield asks the sources while it watches for wake-ups: what
// falls due without waking the loop (a timer started by the work itself
// between two yields) is delivered at most this late.
constexpr std::chrono::microseconds PrepareInterval{500};

struct EventLoopProbe {
    const QCoreApplication* Application = nullptr;
    GMainContext* Context = nullptr;
    PendingTest Test = PendingTest::None;
    Clock::time_point LastFullRound{};
    Clock::time_point LastPrepare{};
};

EventLoopProbe& Probe()
{
    static EventLoopProbe probe;
    return probe;
}

// Whether the sources of the context would deliver nothing now. glib's own
// prepare step asks each source, as every round of the loop does before it
// polls: Qt's posted-event source answers for posted events and for every
// wake-up of the dispatcher, the platform's sources for queued window
// system and X events, the timer source for due timers. A source found
// ready keeps its mark, so the round of the event loop that follows
// delivers it.
bool SourcesIdle(GMainContext* context)
{
    if (!g_main_context_acquire(context))
        return false; // another thread runs this loop: let processEvents decide
    gint priority = 0;
    const bool ready = g_main_context_prepare(context, &priority) != FALSE;
    g_main_context_release(context);
    return !ready;
}

// The glib-based dispatchers (those of the xcb and the offscreen platforms
// unless QT_NO_GLIB is set) run on the thread's default main context. Qt
// wakes it through g_main_context_wakeup() whenever something is posted to
// the thread, from any thread, and whenever the X reader thread has queued
// events; so a yield that saw no wake-up since the loop last ran needs to
// ask the sources only for what falls due by itself. Whether the wake-ups
// reach this file is tested once: if not, every yield asks the sources.
void Attach(EventLoopProbe& probe, const QCoreApplication* application)
{
    probe = EventLoopProbe{};
    probe.Application = application;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
        return;
    GMainContext* context = g_main_context_get_thread_default();
    probe.Context = context ? context : g_main_context_default();
    watchedContext.store(probe.Context);
    contextWoken.store(false);
    dispatcher->wakeUp(); // the next round of the loop takes it back
    probe.Test = contextWoken.load() ? PendingTest::WakeWatch : PendingTest::Prepare;
}

// True when nothing is pending for the event loop of the calling thread and
// the loop ran less than FullYieldInterval ago.
bool NothingPending(const QCoreApplication* application, Clock::time_point now)
{
    EventLoopProbe& probe = Probe();
    if (probe.Application != application)
        Attach(probe, application);
    if (probe.Test == PendingTest::None || now - probe.LastFullRound >= FullYieldInterval)
        return false;
    if (probe.Test == PendingTest::WakeWatch) {
        if (contextWoken.load(std::memory_order_acquire))
            return false;
        if (now - probe.LastPrepare < PrepareInterval)
            return true;
    }
    probe.LastPrepare = now;
    return SourcesIdle(probe.Context);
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
    EventLoopProbe& probe = Probe();
    probe.LastFullRound = now;
    probe.LastPrepare = now;
    // Cleared before the round: a wake-up during it is seen at the next yield.
    contextWoken.store(false, std::memory_order_relaxed);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    processedYields.fetch_add(1, std::memory_order_relaxed);
}

void WaitForEvents()
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    if (QThread::currentThread() == application->thread()) {
        EventLoopProbe& probe = Probe();
        probe.LastFullRound = Clock::now();
        probe.LastPrepare = probe.LastFullRound;
        contextWoken.store(false, std::memory_order_relaxed);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    processedYields.fetch_add(1, std::memory_order_relaxed);
}

EventLoopWaker::EventLoopWaker() : m_dispatcher(QAbstractEventDispatcher::instance()) {}

void EventLoopWaker::Wake() const
{
    // wakeUp() may be called from any thread; a glib dispatcher counts it
    // as a posted event, so the loop returns also when it was not waiting.
    if (m_dispatcher)
        m_dispatcher->wakeUp();
}

YieldCounts YieldStatistics()
{
    return {skippedYields.load(std::memory_order_relaxed), processedYields.load(std::memory_order_relaxed)};
}

PendingTest YieldPendingTest()
{
    return Probe().Test;
}

void LoseGlibWakeUpForTesting(bool lost)
{
    glibWakeUpLost.store(lost);
    Probe() = EventLoopProbe{}; // the next yield attaches again
}

namespace detail {

// Wakes `context` without glib's g_main_context_wakeup(): attaching a source
// wakes the thread that polls the context, and the source ends at its first
// dispatch. A second wake-up from within the attach would add nothing.
void WakeThroughSource(GMainContext* context)
{
    thread_local bool waking = false;
    if (waking)
        return;
    waking = true;
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(source, context);
    g_source_unref(source);
    waking = false;
}

}  // namespace detail

}  // namespace volmar

// Every wake-up of a glib main context passes here before glib's own
// function: the programs define the symbol, so the dynamic linker binds the
// toolkit's calls to it. A wake-up of the watched context (or of the default
// one, which NULL names) is noted for the yield. Should the binding ever not
// take, the yield finds out when it attaches and asks the sources instead.
// Where glib's own function cannot be found, the context is woken through a
// source of its own and nothing is noted: the yield then asks the sources at
// every yield, and no wake-up is lost.
extern "C" void g_main_context_wakeup(GMainContext* context)
{
    using WakeUp = void (*)(GMainContext*);
    static const WakeUp next = [] {
        void* found = ::dlsym(RTLD_NEXT, "g_main_context_wakeup");
        if (!found) {
            if (void* glib = ::dlopen("libglib-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD))
                found = ::dlsym(glib, "g_main_context_wakeup");
        }
        return reinterpret_cast<WakeUp>(found);
    }();
    if (!next || volmar::glibWakeUpLost.load(std::memory_order_relaxed)) {
        volmar::detail::WakeThroughSource(context);
        return;
    }
    GMainContext* watched = volmar::watchedContext.load(std::memory_order_relaxed);
    if (watched && (context == watched || (!context && watched == g_main_context_default())))
        volmar::contextWoken.store(true, std::memory_order_release);
    next(context);
}
