// The shared state of one read-ahead lister (listing/read_ahead/
// read_ahead_lister.h): the directories known to it, the work of its threads
// and their budgets. The lock that guards each field is written on it for
// clang's thread-safety analysis (base/thread_annotations.h); the workers make
// their system calls without holding any.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/thread_annotations.h"
#include "listing/lister_factory.h"
#include "listing/listing_rules.h"
#include "listing/read_ahead/read_ahead_locks.h"

namespace volmar::readahead {

// One entry of a listing; its name lies in the names of its chunk.
struct ListedItem {
    std::uint32_t NameOffset = 0;
    std::uint32_t NameLength = 0;
    listing::Looked Facts;              // what the look at the entry found
    std::shared_ptr<struct Node> Child; // for a directory: its node
};

// One buffer of records of a directory, looked at.
struct Chunk {
    std::vector<char> Names;
    std::vector<ListedItem> Items;
    std::size_t Cost = 0; // bytes it counts against the budget
};

// The chunks of one listing on their way to its reader, first in first out.
// A vector taken from the front: most listings are one chunk, and an empty
// std::deque already costs two allocations, and every directory has one.
class ChunkQueue {
public:
    [[nodiscard]] bool empty() const { return m_first == m_chunks.size(); }
    void push_back(std::unique_ptr<Chunk> chunk) { m_chunks.push_back(std::move(chunk)); }
    [[nodiscard]] std::unique_ptr<Chunk> take_front()
    {
        std::unique_ptr<Chunk> chunk = std::move(m_chunks[m_first++]);
        if (m_first == m_chunks.size()) {
            clear();
        } else if (m_first >= 64 && m_first * 2 >= m_chunks.size()) {
            // A wide listing its reader keeps up with: the taken slots go.
            m_chunks.erase(m_chunks.begin(), m_chunks.begin() + static_cast<std::ptrdiff_t>(m_first));
            m_first = 0;
        }
        return chunk;
    }
    [[nodiscard]] auto begin() { return m_chunks.begin() + static_cast<std::ptrdiff_t>(m_first); }
    [[nodiscard]] auto end() { return m_chunks.end(); }
    void clear()
    {
        m_chunks.clear();
        m_first = 0;
    }

private:
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    std::size_t m_first = 0;
};

// Where a directory of a scan stands. Every change of state happens under
// Core::Mutex; the comments say who makes it.
//
//   Unlisted --Enqueue--> Ahead --Demand--> Demanded --a worker--> Reading
//   Unlisted/Opened --Demand--> Demanded     Unlisted --DemandOpen--> OpenWanted
//   OpenWanted --a worker--> Reading --its commit--> Opened, Done or Discarded
//   Reading --its commit--> Ahead (the rest after its subdirectories), Done
//   any but Reading --Discard--> Discarded; Reading --Discard--> Reading with
//   Abandoned set, which its commit turns into Discarded.
enum class NodeState : std::uint8_t {
    Unlisted,   // nobody asked for it yet, and it is in no queue
    Ahead,      // in its scan's read-ahead queue (Core::Queues), to be read (further)
    Demanded,   // in Core::Demands: a reader waits for its entries
    OpenWanted, // in Core::Demands: a reader waits for it to be opened, not read
    Reading,    // a worker has it: opens it if need be, reads a few buffers
    Opened,     // open, and nobody asked for its entries yet
    Done,       // read to its end, or it could not be opened or read
    Discarded,  // nobody wants it any more; nothing of it is kept
};

// One directory of a scan. Who may touch a node: its lister's Core owns it,
// so every field below that changes is read and written under Core::Mutex
// (ListerLock), except the chunks, which pass from the worker that commits
// them to the one reader that takes them under the node's own Handover, the
// atomics, whose comments say who writes them, and HasReader, which only the
// readers' thread touches.
struct Node {
    // Set when the node is made (by a worker or the reader, before it is
    // linked in under Core::Mutex) and never changed afterwards.
    std::shared_ptr<Node> Parent;
    std::uint32_t Depth = 0;  // the root has 0
    std::uint32_t Index = 0;  // its place among the parent's children
    std::shared_ptr<listing::RootRules> Rules; // of its scan; the root's job fills it under Core::Mutex
                                               // before any other node of the scan exists
    std::uint64_t Session = 0;
    std::string Name;
    listing::Identity Id;     // as listed; unknown for one opened by name
    bool Root = false;        // keeps its descriptor while it lives
    // Set when made; the root's by the commit of its open, under Core::Mutex
    // and before any child exists.
    const listing::MountPlace* Place = nullptr;

    // Written under Core::Mutex; read without it by the worker that reads
    // the node (to stop looking at entries nobody wants) and by the reader.
    std::atomic<bool> Abandoned{false}; // discarded, also while Reading
    // Whether it could be opened: 0 not yet known, 1 open, 2 not. Written
    // once, under Core::Mutex; the reader's fast path reads it without.
    std::atomic<int> OpenResult{0};
    int OpenError = 0;          // written under Core::Mutex before OpenResult becomes 2

    // Written and read only by the readers' thread (the scanner's or the
    // selection pass's), mostly under Core::Mutex: no worker reads it.
    bool HasReader = false;     // a reader took it

    NodeState State GUARDED_BY(ListerLock) = NodeState::Unlisted;
    // In the read-ahead queue for the rest of its listing: its place in the
    // walk is after its first `After` children; -1 for the directory itself.
    std::int64_t After GUARDED_BY(ListerLock) = -1;
    int Fd GUARDED_BY(ListerLock) = -1;
    int FdUsers GUARDED_BY(ListerLock) = 0;          // workers opening children through Fd
    int UnopenedChildren GUARDED_BY(ListerLock) = 0; // listed subdirectories whose open is not yet committed
    // The first failure of its listing; 0 none. Final once Over is set, and
    // then read without the lock by its reader (FinalListError).
    int ListError GUARDED_BY(ListerLock) = 0;
    std::vector<std::shared_ptr<Node>> Children GUARDED_BY(ListerLock);
    // While Ahead: its place in the walk, the branch indexes from the root
    // down (2 * Index + 1 each) and, for the rest of a listing, 2 * After.
    std::vector<std::uint32_t> WalkKey GUARDED_BY(ListerLock);

    // The hand-over to its reader, which takes the chunks without
    // Core::Mutex (the lock every worker shares). Chunks is guarded by
    // Handover; whoever adds to it or clears it holds Core::Mutex, too, so
    // the reader, which alone takes from it, may also just look at it under
    // Core::Mutex.
    HandoverLock Handover;
    ChunkQueue Chunks GUARDED_BY(Handover);
    // Nothing more will be listed (Done, Discarded or Abandoned). Set under
    // Core::Mutex after the last chunk was added and ListError became
    // final, so a reader that sees it set (acquire) may read ListError
    // without the lock.
    std::atomic<bool> Over{false};
};

// Whether nothing more will be listed of `node`.
[[nodiscard]] inline bool ListingOver(const Node& node) REQUIRES(ListerLock)
{
    return node.State == NodeState::Done || node.State == NodeState::Discarded
        || node.Abandoned.load(std::memory_order_relaxed);
}

// Tells a reader without the lock that the listing of `node` is over, once
// ListingOver() became true (under Core::Mutex).
inline void PublishOver(Node& node)
{
    node.Over.store(true, std::memory_order_release);
}

// Whether chunks of `node` wait for its reader: looked at under Core::Mutex
// alone, since whoever adds or clears them holds Core::Mutex as well.
[[nodiscard]] inline bool HasChunks(const Node& node) REQUIRES(ListerLock) NO_THREAD_SAFETY_ANALYSIS
{
    return !node.Chunks.empty();
}

// The failure of a listing whose reader saw Over set (acquire): ListError was
// final before, so it is read without the lock.
[[nodiscard]] inline int FinalListError(const Node& node) NO_THREAD_SAFETY_ANALYSIS
{
    return node.ListError;
}

// Makes room in the walk key of `node`, made by this thread and not yet
// linked in: nobody else can see it, so it needs no lock (and it is filled
// under the lock later, without allocating).
inline void ReserveWalkKey(Node& fresh) NO_THREAD_SAFETY_ANALYSIS
{
    fresh.WalkKey.reserve(fresh.Depth + 1);
}

using NodePtr = std::shared_ptr<Node>;

// The order in which a depth-first walk asks for the directories of one scan.
struct WalkOrder {
    // Reads the walk keys: called by the queue, always under Core::Mutex,
    // from the set's code, which cannot say so to the analysis.
    bool operator()(const NodePtr& a, const NodePtr& b) const NO_THREAD_SAFETY_ANALYSIS;
};
using WalkQueue = std::set<NodePtr, WalkOrder>;

// What a worker's thread and the stop of the workers share of it.
struct WorkerState {
    // In a turn: from letting go of the lock to run its jobs until it takes
    // the lock again to commit them. Written under Core::Mutex.
    bool InTurn = false;
    std::atomic<bool> Finished{false}; // set last, as its thread ends
};

struct Worker {
    std::thread Thread;
    std::shared_ptr<WorkerState> State;
};

// What the last stop of the workers of one lister did, for the tests: the
// workers it waited for (none was in a turn) and those it left to end
// alone (in a turn, perhaps held by the kernel for ever).
struct StopRecord {
    int WaitedFor = 0;
    int LeftBehind = 0;
};

// What the readers let go of, freed by the workers. Memory goes back to the
// allocator's arena of the thread that took it, and a free from another
// thread waits for that arena's lock: the reader, the one thread a scan
// waits for, would wait for the workers that allocate. The workers reuse
// the chunks for their next listings and free the rest.
struct Litter {
    HandoverLock Lock;
    std::vector<std::unique_ptr<Chunk>> Chunks GUARDED_BY(Lock);
    std::vector<NodePtr> Nodes GUARDED_BY(Lock);
};

// Shared by the lister, its readers and its workers, each of which holds it
// alive (a worker left behind in the kernel too).
struct Core : std::enable_shared_from_this<Core> {
    // Set when the lister is made, before any worker starts; read-only afterwards.
    ListerOptions Options;
    unsigned WorkerCount = 0;        // workers of a local drive
    unsigned WaitingWorkerCount = 0; // of a drive that waits for a server

    SpinningMutex Mutex;
    Condition Work;  // workers wait for work, budget or descriptors
    Condition Data;  // readers wait for listings
    Condition Ended; // the lister waits for its workers to end

    std::deque<NodePtr> Demands GUARDED_BY(Mutex);                                   // waited for: read first
    std::map<std::uint64_t, WalkQueue, std::greater<>> Queues GUARDED_BY(Mutex); // read-ahead, newest scan first
    // Bytes of chunks no reader has taken: added to under Mutex, taken off
    // also without it by a reader handing out its listing.
    std::atomic<std::size_t> Held{0};
    std::size_t Directories GUARDED_BY(Mutex) = 0; // found by this generation's workers: the budget grows with them
    int Fds GUARDED_BY(Mutex) = 0;      // descriptors held
    int Reserved GUARDED_BY(Mutex) = 0; // descriptors that jobs in hand may open
    // Descriptors kept in hand (released ones, or "/" opened as a path),
    // given up one by one when the process has no descriptor left because
    // another part of the program took them all: the read-ahead can always
    // open the next directory.
    std::vector<int> Spares GUARDED_BY(Mutex);
    std::size_t SpareTarget GUARDED_BY(Mutex) = 0;
    int FdLimit GUARDED_BY(Mutex) = 0;
    int Running GUARDED_BY(Mutex) = 0;     // workers of the current generation not yet ended
    // Workers this scan may have: they are started one by one as the work
    // queued outgrows those not busy in a turn, so a small tree or a chain
    // of single directories is read by one.
    unsigned WantedWorkers GUARDED_BY(Mutex) = 0;
    int Turning GUARDED_BY(Mutex) = 0;     // of those, in a turn (WorkerState::InTurn)
    int IdleWorkers GUARDED_BY(Mutex) = 0; // workers waiting for work
    // Of those, woken by a notify and not yet running: a notify wakes only
    // sleepers nobody woke yet, one per piece of work, never all at once.
    int WokenWorkers GUARDED_BY(Mutex) = 0;
    std::size_t Queued GUARDED_BY(Mutex) = 0;    // nodes in Queues
    bool ReaderWaiting GUARDED_BY(Mutex) = false; // a reader waits on Data
    // The node whose listing or opening a waiting reader waits for: only a
    // commit of that node wakes it. A commit of any other node would wake it
    // to find nothing and sleep again (a context switch each, on a machine
    // where the workers keep every core busy). nullptr: any commit wakes it.
    const Node* Awaited GUARDED_BY(Mutex) = nullptr;
    // A worker found no budget left and sleeps for it: it and the other
    // sleepers are woken together once a quarter of the budget came free,
    // not one by one for each chunk a reader takes (that cost a wake-up
    // and a sleep per chunk, and the lock with them).
    // Written under Mutex; a reader that freed budget without the lock reads
    // it to know whether to take the lock and wake them.
    std::atomic<bool> BudgetWaits{false};
    std::uint64_t Generation GUARDED_BY(Mutex) = 0;
    std::uint64_t Sessions GUARDED_BY(Mutex) = 0;
    bool Stopping GUARDED_BY(Mutex) = false;
    bool WaitingDrive GUARDED_BY(Mutex) = false; // the root just opened lies on a drive that waits for a server
    bool RootWaits GUARDED_BY(Mutex) = false;    // the same, kept for the reader that opened the root
    // Of the workers' latest turns of jobs, those that mostly waited: a drive
    // whose jobs mostly wait (a cold disk) gets the workers of a drive that
    // waits for a server.
    unsigned TimedTurns GUARDED_BY(Mutex) = 0;
    unsigned WaitingTurns GUARDED_BY(Mutex) = 0;
    bool WaitsTold GUARDED_BY(Mutex) = false; // the workers were added for it once
    std::vector<Worker> Workers GUARDED_BY(Mutex);
    ListingWaiter* Waiter GUARDED_BY(Mutex) = nullptr; // called only by the readers' thread, with Mutex let go
    // The waiter a reader sleeps in (ListingWaiter::SleepsUntilWoken), and
    // whether a commit woke it since: one wake-up per sleep is enough.
    ListingWaiter* SleepingWaiter GUARDED_BY(Mutex) = nullptr;
    bool SleeperWoken GUARDED_BY(Mutex) = false;
    // Commits of the workers' listings, counted as they wake the reader: a
    // reader watches it, without the lock, for a moment before it sleeps.
    std::atomic<std::uint64_t> Commits{0};
    Litter Dropped; // guarded by its own lock, not by Mutex
    // Nodes whose readers ended, discarded together at the readers' next
    // turn of Mutex instead of one turn each. Only the readers' thread
    // touches it; their readers still count in Readers until then.
    std::vector<NodePtr> Finished;

    // Stopping, written under Mutex, for the workers' loops over the entries
    // of a buffer, which run without it.
    std::atomic<bool> StopFlag{false};
    // Readers alive, and roots being opened. Only the readers' thread
    // changes it: a rise also without Mutex (a reader handed out on the fast
    // path), a fall only under it, since the last one stops the workers.
    std::atomic<int> Readers{0};
};

using CorePtr = std::shared_ptr<Core>;

// One step of a walk down from an open ancestor.
struct Step {
    std::string Name;
    listing::Identity Id;
    const listing::MountPlace* PlaceOfParent;
};

// The reading of one directory by a worker: prepared under the lock, done
// without it, its results handed over under the lock again.
struct Job {
    NodePtr Target; // the directory to open or read
    // Prepared.
    bool OpenRoot = false;
    bool OpenOnly = false;
    std::string RootPath;
    Node* Base = nullptr; // the open ancestor a walk starts from
    int BaseFd = -1;
    std::vector<Step> Steps; // from the target up to the child of `Base`
    int Fd = -1;             // the node's descriptor, open before or by the job
    int Reserved = 0;        // descriptors counted in Core::Reserved for it
    // Results.
    listing::RootRules Rules;
    bool WaitingDrive = false; // the root lies on a drive that waits for a server
    int ReopenedParent = -1;
    int Error = 0;
    struct Read {
        std::unique_ptr<Chunk> Part; // the entries of one buffer
        std::vector<listing::Identity> Directories;
        std::vector<NodePtr> Children; // made without the lock, linked under it
    };
    std::vector<Read> Reads;
    bool End = false;
    int ListError = 0; // the first failure of this part of the listing
    // The walk key of a directory listed to its end, which no child queued
    // later needs: freed with the job, once the lock is let go. Kept on
    // the node, the keys of a chain of nested directories took memory in
    // the square of its depth (800 MB for 20,000).
    std::vector<std::uint32_t> SpentKey;
};

// The jobs a worker takes in one turn of the lock, runs without it and
// commits at its next turn.
struct Turn {
    std::vector<Job> Jobs;
    bool Timed = false;    // its time counts in the judgement of the drive
    std::int64_t Wall = 0; // nanoseconds its jobs took on the clock,
    std::int64_t Cpu = 0;  // and on the processor of the worker's thread
};

// Takes the most urgent work into `turn`: the listings a reader waits for,
// else the next of the newest scan's read-ahead while budget and descriptors
// allow, up to JobsPerTurn where much is queued. None: nothing to do now.
void TakeTurn(Core& core, Turn& turn) REQUIRES(core.Mutex, ListerLock);
// Opens and reads the directories of `turn`, with the lock let go; a job
// without memory for its listing ends it short (ENOMEM).
void RunTurn(Core& core, Turn& turn, std::vector<char>& buffer) EXCLUDES(core.Mutex);
// Hands the results of `turn` over to the nodes and the readers, and counts
// its time for the judgement of the drive. Its jobs are then spent; the
// caller frees them once it has let go of the lock.
void CommitTurn(Core& core, Turn& turn, std::uint64_t generation) REQUIRES(core.Mutex, ListerLock);

// The bytes of listings the workers may hold that no reader has taken.
[[nodiscard]] std::size_t Budget(const Core& core) REQUIRES(core.Mutex);
// Lets the scan have up to WaitingWorkerCount workers, once the root turned
// out to lie on a drive that waits for a server.
void AddWaitingWorkers(Core& core) REQUIRES(core.Mutex);
// Starts workers, up to WantedWorkers, for the work queued or demanded that
// the workers not busy in a turn cannot take at once.
void StartForWork(Core& core) REQUIRES(core.Mutex);

// Worker threads of all read-ahead listers alive in this process.
std::atomic<int>& LiveWorkers();
// What the latest stop of the workers of any lister did (tests).
StopRecord LastStopOfAnyLister();
void RecordStop(const StopRecord& record);

// The loop of one worker of `generation`: takes work, reads it without the
// lock and commits it, until the workers are stopped; sets `state`'s
// Finished last.
void WorkerMain(CorePtr core, std::uint64_t generation, std::shared_ptr<WorkerState> state);

// Starts the workers (Readers just went from 0 to 1); they hold at most
// half of `freeDescriptors`, the descriptors the process has free. false
// when not one could be started (the process may start no more threads, or
// has no memory for a stack): the caller then reads in its own thread.
[[nodiscard]] bool StartWorkers(Core& core, Lock& lock, int freeDescriptors) REQUIRES(core.Mutex);
// Starts of a worker still allowed before they fail on purpose (tests);
// -1 without a limit.
std::atomic<int>& AllowedStarts();
// Every drive is taken for a local one, whatever its file system, until the
// workers' turns show that it waits (tests).
std::atomic<bool>& DrivesJudgedByTime();
// Stops the workers (Readers just went to 0): wakes them and waits, with
// `lock` let go, for those not in a turn, which end as soon as they run.
// Those in a turn make system calls on the drive, where a dead mount may
// hold them for ever: they are left to end alone, and neither the caller
// nor anyone holding the lock waits for them. Returns with `lock` held.
void StopWorkers(Core& core, Lock& lock) REQUIRES(core.Mutex, ListerLock);

// Closes the descriptor of `node` when nobody needs it any more: puts it
// among this thread's pending closes, which ClosePending() closes once the
// lock is let go (a close is a system call, too long to hold the lock for).
void ReleaseFd(Core& core, Node& node) REQUIRES(core.Mutex, ListerLock);
std::vector<int>& PendingCloses();
void ClosePending();
// What a discard lets go of, to be freed once the lock is released: by the
// workers where it is given `core` (see Litter), else where it ends.
struct Graveyard {
    explicit Graveyard(Core* core = nullptr) : Into(core) {}
    ~Graveyard();
    Graveyard(const Graveyard&) = delete;
    Graveyard& operator=(const Graveyard&) = delete;
    Core* Into;
    std::vector<std::unique_ptr<Chunk>> Chunks;
    std::vector<NodePtr> Nodes;
};
// Hands `chunk`, which a reader has done with, to the workers.
void Drop(Core& core, std::unique_ptr<Chunk> chunk);
// A chunk to fill: one the readers dropped, or a new one.
[[nodiscard]] std::unique_ptr<Chunk> ReuseChunk();
// Frees what the readers dropped, keeping a few chunks to reuse (a worker,
// without the lock).
void CollectLitter(Core& core) EXCLUDES(core.Mutex);
// Frees the chunks this worker keeps to reuse (as its thread ends).
void DropKeptChunks();
// Frees what the readers dropped once the workers are stopped, so that
// nothing of a scan outlives it (the readers' thread, without the lock).
void FreeLitter(Core& core) EXCLUDES(core.Mutex);
// Lets go of `node` and of every listing below it that no reader took.
void Discard(Core& core, const NodePtr& node, Graveyard* graveyard = nullptr) REQUIRES(core.Mutex, ListerLock);
// Wakes as many waiting workers as there are `items` of new work (or new
// budget, or a descriptor).
void NotifyWork(Core& core, std::size_t items) REQUIRES(core.Mutex);
// Wakes the workers that wait for budget once enough of it came free.
void BudgetFreed(Core& core) REQUIRES(core.Mutex);
// Tells of a commit of `committed`, and wakes the reader if it waits for
// that node (or for any).
void WakeReader(Core& core, const Node& committed) REQUIRES(core.Mutex);
// Watches, with the lock let go, for a worker's commit for a moment
// (ReaderWatch); true when one came.
[[nodiscard]] bool WatchForCommit(Core& core) REQUIRES(core.Mutex, ListerLock);
// Sleeps in `waiter` (one that SleepsUntilWoken), with the lock let go,
// until a commit wakes it or something of the window system happens; true
// when it gave up.
[[nodiscard]] bool SleepInWaiter(Core& core, ListingWaiter* waiter) REQUIRES(core.Mutex, ListerLock);
// Puts `node` in its scan's read-ahead queue, or takes it out.
void Enqueue(Core& core, const NodePtr& node) REQUIRES(core.Mutex, ListerLock);
void Dequeue(Core& core, const NodePtr& node) REQUIRES(core.Mutex, ListerLock);
// Asks for `node` to be read before everything else.
void Demand(Core& core, const NodePtr& node) REQUIRES(core.Mutex, ListerLock);
// Asks for `node`, which nobody asked for yet, to be opened (not read)
// before everything else.
void DemandOpen(Core& core, const NodePtr& node) REQUIRES(core.Mutex, ListerLock);

}  // namespace volmar::readahead
