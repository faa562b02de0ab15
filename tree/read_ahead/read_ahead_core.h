// The shared state of one read-ahead lister (tree/read_ahead_lister.h): the
// directories known to it, the work of its threads and their budgets. Every
// field marked so is guarded by Core::mutex; the workers make their system
// calls without holding it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <pthread.h>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tree/lister_factory.h"
#include "tree/listing_rules.h"

namespace volmar::readahead {

using Clock = std::chrono::steady_clock;

// A mutex that spins a little before it sleeps: the lock of a read-ahead is
// taken for short moments by many threads, and a sleep and a wake-up cost
// more than the wait.
class SpinningMutex {
public:
    SpinningMutex()
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&m_mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~SpinningMutex() { pthread_mutex_destroy(&m_mutex); }
    SpinningMutex(const SpinningMutex&) = delete;
    SpinningMutex& operator=(const SpinningMutex&) = delete;
    void lock() { pthread_mutex_lock(&m_mutex); }
    void unlock() { pthread_mutex_unlock(&m_mutex); }
    bool try_lock() { return pthread_mutex_trylock(&m_mutex) == 0; }

private:
    pthread_mutex_t m_mutex;
};

using Lock = std::unique_lock<SpinningMutex>;

// One entry of a listing; its name lies in the names of its chunk.
struct ListedItem {
    std::uint32_t NameOffset = 0;
    std::uint32_t NameLength = 0;
    ItemKind Kind = ItemKind::File;
    std::uint32_t Links = 1;
    std::uint32_t Mode = 0;
    std::int64_t Size = 0;
    std::uint64_t Blocks = 0;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::shared_ptr<struct Node> Child; // for a directory: its node
};

// One buffer of records of a directory, looked at.
struct Chunk {
    std::vector<char> Names;
    std::vector<ListedItem> Items;
    std::size_t Cost = 0; // bytes it counts against the budget
};

enum class NodeState : std::uint8_t {
    Idle,    // nobody asked for its entries yet
    Queued,  // to be read (further)
    Reading, // a worker has it
    Done,    // read to its end, or it could not be read
};

// One directory of a scan. The fields above the guarded block are set when
// the node is made (by a worker without the lock, before it is linked in
// under the lock) and not changed afterwards, unless their comment says so.
struct Node {
    std::shared_ptr<Node> Parent;
    std::uint32_t Depth = 0;  // the root has 0
    std::uint32_t Index = 0;  // its place among the parent's children
    std::shared_ptr<listing::RootRules> Rules; // of its scan; filled when the root is open
    std::uint64_t Session = 0;
    std::string Name;
    listing::Identity Id;                 // as listed; unknown for one opened by name
    const listing::MountPlace* Place = nullptr;
    std::atomic<bool> Abandoned{false};     // nobody wants it any more
    // Whether it could be opened: 0 not yet known, 1 open, 2 not.
    std::atomic<int> OpenResult{0};

    // Touched only by the readers' thread (the scanner's or the selection
    // pass's), with or without Core::mutex: no worker reads it.
    bool HasReader = false;     // a reader took it

    // Guarded by Core::mutex.
    NodeState State = NodeState::Idle;
    bool Root = false;          // keeps its descriptor while it lives
    bool OpenOnly = false;      // the root while OpenRoot waits for it
    bool OpenTried = false;
    bool Demanded = false;      // in Core::Demands
    bool Discarded = false;
    bool Counted = false;       // counted in the parent's UnopenedChildren
    bool InQueue = false;       // in its scan's Core::Queues entry
    // In the queue for the rest of its listing: its place in the walk is
    // after its first `After` children; -1 for the directory itself.
    std::int64_t After = -1;
    int Fd = -1;
    int FdUsers = 0;            // workers opening children through Fd
    int UnopenedChildren = 0;
    int OpenError = 0;          // written before OpenResult becomes 2
    int ListError = 0;          // the first failure of its listing; 0 none
    std::deque<std::unique_ptr<Chunk>> Chunks;
    std::vector<std::shared_ptr<Node>> Children;
};

using NodePtr = std::shared_ptr<Node>;

// The order in which a depth-first walk asks for the directories of one scan.
struct WalkOrder {
    bool operator()(const NodePtr& a, const NodePtr& b) const;
};
using WalkQueue = std::set<NodePtr, WalkOrder>;

struct Worker {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Finished;
};

struct Core {
    ListerOptions Options;
    unsigned WorkerCount = 0;        // workers of a local drive
    unsigned WaitingWorkerCount = 0; // of a drive that waits for a server

    SpinningMutex Mutex;
    std::condition_variable_any Work;  // workers wait for work, budget or descriptors
    std::condition_variable_any Data;  // readers wait for listings
    std::condition_variable_any Ended; // the lister waits for its workers to end

    // Guarded by Mutex.
    std::deque<NodePtr> Demands;                                   // waited for: read first
    std::map<std::uint64_t, WalkQueue, std::greater<>> Queues; // read-ahead, newest scan first
    std::size_t Held = 0;      // bytes of chunks no reader has taken
    std::size_t Directories = 0; // found by this generation's workers: the budget grows with them
    int Fds = 0;               // descriptors held
    int Reserved = 0;          // descriptors that jobs in hand may open
    // Descriptors kept in hand (released ones, or "/" opened as a path),
    // given up one by one when the process has no descriptor left because
    // another part of the program took them all: the read-ahead can always
    // open the next directory.
    std::vector<int> Spares;
    std::size_t SpareTarget = 0;
    int FdLimit = 0;
    std::atomic<int> Readers{0}; // readers alive, and roots being opened; falls only under Mutex
    int Running = 0;           // workers of the current generation not yet ended
    int IdleWorkers = 0;       // workers waiting for work
    std::size_t Queued = 0;    // nodes in Queues
    bool ReaderWaiting = false; // a reader waits on Data
    std::uint64_t Generation = 0;
    std::uint64_t Sessions = 0;
    bool Stopping = false;
    bool WaitingDrive = false;  // the root just opened lies on a drive that waits for a server
    std::atomic<bool> StopFlag{false}; // Stopping, for the workers' inner loops
    std::vector<Worker> Workers;
    ListingWaiter* Waiter = nullptr;
};

using CorePtr = std::shared_ptr<Core>;

// The bytes of listings the workers may hold that no reader has taken.
[[nodiscard]] std::size_t Budget(const Core& core);
// Starts more workers, up to WaitingWorkerCount, once the root turned out to
// lie on a drive that waits for a server.
void AddWaitingWorkers(const CorePtr& core);

// Worker threads of all read-ahead listers alive in this process.
std::atomic<int>& LiveWorkers();

// Starts the workers (Readers just went from 0 to 1); they hold at most
// half of `freeDescriptors`, the descriptors the process has free. false
// when not one could be started (the process may start no more threads, or
// has no memory for a stack): the caller then reads in its own thread.
[[nodiscard]] bool StartWorkers(const CorePtr& core, Lock& lock, int freeDescriptors);
// Starts of a worker still allowed before they fail on purpose (tests);
// -1 without a limit.
std::atomic<int>& AllowedStarts();
// Stops the workers (Readers just went to 0): wakes them, waits a little for
// those in a system call, and leaves behind any the kernel holds. Returns
// with `lock` held.
void StopWorkers(Core& core, Lock& lock);

// Closes the descriptor of `node` when nobody needs it any more: puts it
// among this thread's pending closes, which ClosePending() closes once the
// lock is let go (a close is a system call, too long to hold the lock for).
void ReleaseFd(Core& core, Node& node);
std::vector<int>& PendingCloses();
void ClosePending();
// What a discard lets go of, to be freed once the lock is released.
struct Graveyard {
    std::vector<std::unique_ptr<Chunk>> Chunks;
    std::vector<NodePtr> Nodes;
};
// Lets go of `node` and of every listing below it that no reader took.
void Discard(Core& core, const NodePtr& node, Graveyard* graveyard = nullptr);
// Wakes as many waiting workers as there are `items` of new work (or new
// budget, or a descriptor).
void NotifyWork(Core& core, std::size_t items);
// Wakes the reader if it waits for a listing.
void WakeReader(Core& core);
// Puts `node` in its scan's read-ahead queue, or takes it out.
void Enqueue(Core& core, const NodePtr& node);
void Dequeue(Core& core, const NodePtr& node);
// Asks for `node` to be read before everything else.
void Demand(Core& core, const NodePtr& node);

}  // namespace volmar::readahead
