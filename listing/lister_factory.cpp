#include "listing/lister_factory.h"

#include <sched.h>
#include <thread>

#include "listing/direct_lister.h"
#include "listing/read_ahead/read_ahead_lister.h"

namespace volmar {

namespace {

// The cores this process may run on (taskset narrows them).
unsigned Cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set))
                                                         : std::thread::hardware_concurrency();
}

}  // namespace

unsigned ReadAheadWorkers(const ListerOptions& options)
{
    unsigned workers = options.Workers;
    if (workers == 0) {
        const unsigned cores = Cores();
        workers = cores < MaxReadAheadWorkers ? cores : MaxReadAheadWorkers;
    }
    return workers <= 1 ? 0 : workers;
}

unsigned WaitingDriveWorkers(const ListerOptions& options)
{
    if (options.Workers != 0)
        return ReadAheadWorkers(options);
    const unsigned workers = WaitingWorkersPerCore * Cores();
    return workers < MaxWaitingWorkers ? workers : MaxWaitingWorkers;
}

std::unique_ptr<DirectoryLister> MakeSystemLister(const ListerOptions& options)
{
    const unsigned workers = ReadAheadWorkers(options);
    if (workers == 0 && options.Workers != 0)
        return MakeDirectLister(options);
    // On one core a local drive is read in the caller's thread (workers
    // would only take turns with it), but the root is opened by a worker and
    // a drive that waits for a server is read by workers all the same: a
    // server that stops answering must not hold the caller's thread, which
    // is the window's.
    return MakeReadAheadLister(options, workers, WaitingDriveWorkers(options));
}

}  // namespace volmar
