// Yield: lets the window system deliver every pending event (repaints, clicks,
// events of other windows), then returns. Long work calls it at fixed points
// so the program stays alive on one thread.
//
// Long work yields up to a million times a second, and almost always nothing
// is pending. A round of the event loop costs a few system calls even then,
// more than reading the entry the work yields for, so the yield runs the
// loop only when something may be there: when the loop was woken since its
// last round (Qt wakes it for every event posted to the window thread, from
// any thread, and the X reader thread for every batch of X events it
// queues), or when the loop's own sources, asked every half millisecond,
// have something due (a timer). What only a poll of a descriptor can see
// (socket notifiers) gets a full round at least every FullYieldInterval.
// With an event dispatcher that cannot be watched so (one without glib,
// QT_QPA_PLATFORM's or QT_NO_GLIB's choice), every yield runs the loop; where
// the wake-ups cannot be watched (glib's own wake-up function not found),
// every yield asks the loop's sources.
#pragma once

#include <chrono>

class QAbstractEventDispatcher;

namespace volmar {

void Yield();

// Lets the window system run until it has something to deliver, or until an
// EventLoopWaker wakes it, and delivers what is pending: how the window
// thread waits for another thread without waking every few milliseconds.
void WaitForEvents();

// Wakes the event loop of the thread that made it (the window thread) from
// any thread: a WaitForEvents() there returns, or the next one returns at
// once.
class EventLoopWaker {
public:
    EventLoopWaker();
    void Wake() const;

private:
    QAbstractEventDispatcher* m_dispatcher;
};

// The longest time the yield leaves the event loop without a full round
// while it finds nothing pending.
inline constexpr std::chrono::milliseconds FullYieldInterval{4};

// How the yields since the program started went, for the benchmark and the
// tests: those that found nothing pending and returned at once, and those
// that let the event loop run.
struct YieldCounts {
    long long Skipped = 0;
    long long Processed = 0;
};
[[nodiscard]] YieldCounts YieldStatistics();

// How the yield learns that nothing is pending, as it found when it last
// attached to the window thread's event loop (None before its first call).
enum class PendingTest {
    None,     // the dispatcher cannot be asked: every yield runs the loop
    Prepare,  // ask the glib context's sources at every yield
    WakeWatch // watch for wake-ups; ask the sources every half millisecond
};
[[nodiscard]] PendingTest YieldPendingTest();

// Lets the interposed wake-up of glib's main context behave as where glib's
// own function cannot be found (`lost`), or as it does (tests): the yield
// attaches again at its next call.
void LoseGlibWakeUpForTesting(bool lost);

}  // namespace volmar
