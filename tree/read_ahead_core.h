// The shared state of one read-ahead lister (tree/read_ahead_lister.h): the
// directories known to it, the work of its threads and their budgets. Every
// field marked so is guarded by Core::mutex; the workers make their system
// calls without holding it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tree/directory_listing.h"
#include "tree/listing_rules.h"

namespace volmar::readahead {

using Clock = std::chrono::steady_clock;

// One entry of a listing; its name lies in the names of its chunk.
struct ListedItem {
    std::uint32_t NameOffset = 0;
    std::uint32_t NameLength = 0;
    ItemKind Kind = ItemKind::File;
    std::int64_t Size = 0;
    std::uint32_t Child = 0; // for a directory: its index among the node's children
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

// One directory of a scan.
struct Node {
    std::shared_ptr<Node> Parent;
    std::shared_ptr<listing::RootRules> Rules; // of its scan; filled when the root is open
    std::uint64_t Session = 0;
    std::string Name;
    listing::Identity Id;                 // as listed; unknown for one opened by name
    const listing::MountPlace* Place = nullptr;
    std::atomic<std::uint64_t> Progress{0}; // entries looked at, by the worker
    std::atomic<bool> Abandoned{false};     // nobody wants it any more

    // Guarded by Core::mutex.
    NodeState State = NodeState::Idle;
    bool Root = false;          // keeps its descriptor while it lives
    bool OpenOnly = false;      // the root while OpenRoot waits for it
    bool OpenTried = false;
    bool Demanded = false;      // in Core::Demands
    bool HasReader = false;     // a reader took it
    bool Discarded = false;
    bool Counted = false;       // counted in the parent's UnopenedChildren
    int Fd = -1;
    int FdUsers = 0;            // workers opening children through Fd
    int UnopenedChildren = 0;
    int OpenError = 0;
    std::deque<std::unique_ptr<Chunk>> Chunks;
    std::vector<std::shared_ptr<Node>> Children;
};

using NodePtr = std::shared_ptr<Node>;

struct Worker {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Finished;
};

struct Core {
    ListerOptions Options;
    unsigned WorkerCount = 0;

    std::mutex Mutex;
    std::condition_variable Work;  // workers wait for work, budget or descriptors
    std::condition_variable Data;  // readers wait for listings
    std::condition_variable Ended; // the lister waits for its workers to end

    // Guarded by Mutex.
    std::deque<NodePtr> Demands;                                   // waited for: read first
    std::map<std::uint64_t, std::vector<NodePtr>, std::greater<>> Stacks; // read-ahead, newest scan first
    std::size_t Held = 0;      // bytes of chunks no reader has taken
    int Fds = 0;               // descriptors held
    int FdLimit = 0;
    int Readers = 0;           // readers alive, and roots being opened
    int Running = 0;           // workers of the current generation not yet ended
    std::uint64_t Generation = 0;
    std::uint64_t Sessions = 0;
    bool Stopping = false;
    std::atomic<bool> StopFlag{false}; // Stopping, for the workers' inner loops
    std::vector<Worker> Workers;
    ListingWaiter* Waiter = nullptr;
};

using CorePtr = std::shared_ptr<Core>;

// Starts the workers (Readers just went from 0 to 1).
void StartWorkers(const CorePtr& core, std::unique_lock<std::mutex>& lock);
// Stops the workers (Readers just went to 0): wakes them, waits a little for
// those in a system call, and leaves behind any the kernel holds. Returns
// with `lock` held.
void StopWorkers(Core& core, std::unique_lock<std::mutex>& lock);

// Closes the descriptor of `node` when nobody needs it any more.
void ReleaseFd(Core& core, Node& node);
// Lets go of `node` and of every listing below it that no reader took.
void Discard(Core& core, const NodePtr& node);
// Wakes the workers: there is new work, budget or a descriptor.
void NotifyWork(Core& core);
// Asks for `node` to be read before everything else.
void Demand(Core& core, const NodePtr& node);

}  // namespace volmar::readahead
