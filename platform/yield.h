// Yield: lets the window system deliver every pending event (repaints, clicks,
// events of other windows), then returns. Long work calls it at fixed points
// so the program stays alive on one thread.
//
// Long work yields up to a million times a second, and almost always nothing
// is pending. Handing control to the event loop costs a few system calls
// even then, more than reading the entry the work yields for. So the yield
// first asks the event dispatcher's own sources whether any of them would
// deliver something now (a posted event, a wake-up from another thread such
// as the window system's reader, a window system event, a timer that is
// due) and returns at once when none would. What the sources cannot know
// without polling a descriptor (socket notifiers) is delivered by a full
// round of the event loop at least every FullYieldInterval.
#pragma once

#include <chrono>

namespace volmar {

void Yield();

// The longest time the yield leaves the event loop unpolled while it finds
// nothing pending.
inline constexpr std::chrono::milliseconds FullYieldInterval{4};

// How the yields since the program started went, for the benchmark and the
// tests: those that found nothing pending and returned at once, and those
// that let the event loop run.
struct YieldCounts {
    long long Skipped = 0;
    long long Processed = 0;
};
[[nodiscard]] YieldCounts YieldStatistics();

}  // namespace volmar
