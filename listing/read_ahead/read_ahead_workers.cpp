// The workers of a read-ahead (listing/read_ahead/read_ahead_core.h): the loop
// of one, which takes, runs and commits turns of jobs; how many a drive
// gets, within the process's descriptors and address space; and how they are
// let go, also when the kernel holds one of them.
#include "listing/read_ahead/read_ahead_core.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <system_error>

namespace volmar::readahead {

std::atomic<bool>& DrivesJudgedByTime()
{
    static std::atomic<bool> byTime{false};
    return byTime;
}

std::atomic<int>& AllowedStarts()
{
    static std::atomic<int> allowed{-1};
    return allowed;
}

namespace {

std::mutex g_stopRecordMutex;
StopRecord g_stopRecord;

}  // namespace

StopRecord LastStopOfAnyLister()
{
    std::lock_guard<std::mutex> lock(g_stopRecordMutex);
    return g_stopRecord;
}

void RecordStop(const StopRecord& record)
{
    std::lock_guard<std::mutex> lock(g_stopRecordMutex);
    g_stopRecord = record;
}

std::size_t Budget(const Core& core)
{
    if (!core.Options.BudgetGrows)
        return core.Options.BudgetBytes;
    return std::max(core.Options.BudgetBytes, core.Directories * BudgetPerDirectory);
}

namespace {

// Starts workers until `count` of this generation run; false when not one
// more could be started (no more threads, no memory for a stack).
bool StartUpTo(Core& core, unsigned count) REQUIRES(core.Mutex)
{
    bool any = false;
    core.Workers.reserve(std::max<std::size_t>(count, core.WantedWorkers));
    while (static_cast<unsigned>(core.Running) < count) {
        try {
            if (AllowedStarts().load() >= 0 && AllowedStarts().fetch_sub(1) <= 0) {
                AllowedStarts().store(0);
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            auto state = std::make_shared<WorkerState>();
            LiveWorkers().fetch_add(1);
            try {
                core.Workers.push_back({std::thread(WorkerMain, core.shared_from_this(), core.Generation, state), state});
            } catch (...) {
                LiveWorkers().fetch_sub(1);
                throw;
            }
            ++core.Running;
            any = true;
        } catch (const std::exception&) {
            // The workers started so far do the work.
            break;
        }
    }
    return any;
}

// At most this many workers, each holding a few descriptors, and under a
// limit of address space (ulimit -v) no more than a quarter of it can hold:
// the scan itself needs the rest.
[[nodiscard]] unsigned WorkerRoom(const Core& core, unsigned wanted) REQUIRES(core.Mutex)
{
    unsigned room = std::min<unsigned>(wanted, static_cast<unsigned>(core.FdLimit / 3));
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        room = std::min<unsigned>(room, static_cast<unsigned>(limit.rlim_cur / 4 / WorkerAddressSpace));
    return room;
}

// Waits for work, with the lock let go: first for the closes this worker
// put aside under the lock (a close takes no lock, and the descriptors may
// be what another worker waits for), else until a notify or a spurious
// wake-up, after which the caller looks for work again.
void WaitForWork(Core& core) REQUIRES(core.Mutex, ListerLock)
{
    if (!PendingCloses().empty()) {
        core.Mutex.unlock();
        ClosePending();
        core.Mutex.lock();
        return;
    }
    ++core.IdleWorkers;
    core.Work.wait(core.Mutex);
    --core.IdleWorkers;
    if (core.WokenWorkers > 0)
        --core.WokenWorkers;
}

}  // namespace

void WorkerMain(CorePtr core, std::uint64_t generation, std::shared_ptr<WorkerState> state)
{
    std::vector<char> buffer(listing::RecordBufferSize);
    {
        Lock lock(core->Mutex);
        Turn turn;
        std::vector<Job> committed; // freed once the lock is let go
        while (!core->Stopping && core->Generation == generation) {
            TakeTurn(*core, turn);
            if (turn.Jobs.empty()) {
                WaitForWork(*core);
                continue;
            }
            state->InTurn = true;
            ++core->Turning;
            lock.unlock();
            ClosePending();
            committed.clear();
            CollectLitter(*core);
            RunTurn(*core, turn, buffer);
            lock.lock();
            state->InTurn = false;
            if (core->Generation == generation)
                --core->Turning;
            CommitTurn(*core, turn, generation);
            committed.swap(turn.Jobs);
        }
        if (core->Generation == generation) {
            --core->Running;
        } else {
            // A wake-up meant for a worker of the generation now running
            // may have woken this one, which ends: it is passed on.
            NotifyWork(*core, 1);
        }
        core->Ended.notify_all();
    }
    ClosePending();
    DropKeptChunks();
    LiveWorkers().fetch_sub(1);
    state->Finished.store(true);
}

void AddWaitingWorkers(Core& core)
{
    core.WaitingDrive = false; // once per scan
    core.WantedWorkers = std::max(core.WantedWorkers, WorkerRoom(core, core.WaitingWorkerCount));
    StartForWork(core);
}

void StartForWork(Core& core)
{
    const auto running = static_cast<unsigned>(core.Running);
    if (running >= core.WantedWorkers || core.Stopping)
        return;
    // A worker not in a turn takes the next piece of work as soon as it
    // runs; only what is left over asks for another thread.
    const std::size_t pending = core.Demands.size() + core.Queued;
    const auto free = static_cast<std::size_t>(core.Running - core.Turning);
    if (pending <= free)
        return;
    const std::size_t more = std::min<std::size_t>(pending - free, core.WantedWorkers - running);
    const unsigned target = running + static_cast<unsigned>(more);
    (void)StartUpTo(core, target);
    if (static_cast<unsigned>(core.Running) < target)
        core.WantedWorkers = static_cast<unsigned>(core.Running); // no more threads to be had: these do the work
}

bool StartWorkers(Core& core, Lock&, int freeDescriptors)
{
    ++core.Generation;
    core.Stopping = false;
    core.StopFlag.store(false);
    core.Directories = 0;
    core.WaitingDrive = false;
    core.WaitingTurns = 0;
    core.TimedTurns = 0;
    core.WaitsTold = false;
    core.BudgetWaits = false;
    core.FdLimit = std::max(4, freeDescriptors / 2);
    // Without workers for a local drive, one opens the root all the same.
    const unsigned count = WorkerRoom(core, std::max(1u, core.WorkerCount));
    core.WantedWorkers = count;
    if (count == 0) {
        ++core.Generation;
        return false; // read in the caller's thread
    }
    core.SpareTarget = 2 * count;
    while (core.Spares.size() < core.SpareTarget) {
        const int spare = ::open("/", O_PATH | O_CLOEXEC);
        if (spare < 0)
            break;
        core.Spares.push_back(spare);
    }
    core.FdLimit = std::max(4, core.FdLimit - static_cast<int>(core.Spares.size()));
    core.Running = 0;
    // One to open the root; the others once the tree brings work for them.
    if (StartUpTo(core, 1))
        return true;
    for (const int spare : core.Spares)
        PendingCloses().push_back(spare);
    core.Spares.clear();
    ++core.Generation;
    return false;
}

void StopWorkers(Core& core, Lock&)
{
    core.Stopping = true;
    core.StopFlag.store(true);
    core.Demands.clear();
    for (auto& [session, queue] : core.Queues)
        for (const NodePtr& node : queue)
            node->State = NodeState::Unlisted;
    core.Queues.clear();
    core.Queued = 0;
    for (const int spare : core.Spares)
        PendingCloses().push_back(spare);
    core.Spares.clear();
    core.Work.notify_all();
    // A worker not in a turn waits for work or for the lock, and ends once
    // it runs; one in a turn ends it first, in the kernel, for as long as
    // the drive takes. Only the former are waited for (the wait lets go of
    // the lock), so that a dead mount never holds the caller.
    while (core.Running > core.Turning)
        core.Ended.wait(core.Mutex);
    std::vector<Worker> workers = std::move(core.Workers);
    core.Workers.clear();
    core.Running = 0;
    core.Turning = 0;
    // Every worker that waited for work has ended: no wake-up is owed to
    // one, and none carries into the next scan.
    core.IdleWorkers = 0;
    core.WokenWorkers = 0;
    ++core.Generation; // a worker left behind ends without touching the counts
    StopRecord record;
    std::vector<Worker> ended;
    for (Worker& worker : workers) {
        if (worker.State->InTurn) {
            worker.Thread.detach();
            ++record.LeftBehind;
        } else {
            ended.push_back(std::move(worker));
            ++record.WaitedFor;
        }
    }
    RecordStop(record);
    core.Mutex.unlock();
    ClosePending();
    // These have left their loop: what is left of them takes no lock and
    // makes no call on the drive.
    for (Worker& worker : ended)
        worker.Thread.join();
    core.Mutex.lock();
}

}  // namespace volmar::readahead
