// The shared state of a read-ahead (tree/read_ahead_core.h): the order of
// its queue, demands, descriptors, and letting go of what nobody wants.
#include "listing/read_ahead/read_ahead_core.h"

#include <unistd.h>

#include <algorithm>

namespace volmar::readahead {

std::atomic<int>& LiveWorkers()
{
    static std::atomic<int> live{0};
    return live;
}

std::vector<int>& PendingCloses()
{
    thread_local std::vector<int> pending;
    return pending;
}

void ClosePending()
{
    std::vector<int>& pending = PendingCloses();
    for (const int fd : pending)
        ::close(fd);
    pending.clear();
}

namespace {

// The chunks this worker keeps to fill again (KeptChunks at most).
thread_local std::vector<std::unique_ptr<Chunk>> t_keptChunks;

}  // namespace

Graveyard::~Graveyard()
{
    if (!Into || (Chunks.empty() && Nodes.empty()))
        return;
    if (Into->Readers.load() == 0)
        return; // the scan is over and no worker runs: freed here, with the members
    Litter& litter = Into->Dropped;
    HandoverGuard lock(litter.Lock);
    if (litter.Chunks.size() + litter.Nodes.size() >= MaxLitter)
        return; // freed here, with the members
    litter.Chunks.insert(litter.Chunks.end(), std::make_move_iterator(Chunks.begin()),
                         std::make_move_iterator(Chunks.end()));
    litter.Nodes.insert(litter.Nodes.end(), std::make_move_iterator(Nodes.begin()),
                        std::make_move_iterator(Nodes.end()));
    Chunks.clear();
    Nodes.clear();
}

void Drop(Core& core, std::unique_ptr<Chunk> chunk)
{
    Litter& litter = core.Dropped;
    HandoverGuard lock(litter.Lock);
    if (litter.Chunks.size() + litter.Nodes.size() < MaxLitter)
        litter.Chunks.push_back(std::move(chunk));
    // else freed here, once the lock is let go
}

std::unique_ptr<Chunk> ReuseChunk()
{
    if (t_keptChunks.empty())
        return std::make_unique<Chunk>();
    std::unique_ptr<Chunk> chunk = std::move(t_keptChunks.back());
    t_keptChunks.pop_back();
    chunk->Names.clear();
    chunk->Items.clear(); // lets go of the nodes it named
    chunk->Cost = 0;
    return chunk;
}

void CollectLitter(Core& core)
{
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::vector<NodePtr> nodes;
    {
        Litter& litter = core.Dropped;
        HandoverGuard lock(litter.Lock);
        chunks.swap(litter.Chunks);
        nodes.swap(litter.Nodes);
    }
    for (auto& chunk : chunks) {
        if (t_keptChunks.size() >= KeptChunks)
            break;
        chunk->Items.clear(); // a kept chunk names no node: none outlives its scan here
        t_keptChunks.push_back(std::move(chunk));
    }
}

void DropKeptChunks()
{
    t_keptChunks.clear();
}

void FreeLitter(Core& core)
{
    std::vector<std::unique_ptr<Chunk>> chunks; // freed once the lock is let go
    std::vector<NodePtr> nodes;
    Litter& litter = core.Dropped;
    HandoverGuard lock(litter.Lock);
    chunks.swap(litter.Chunks);
    nodes.swap(litter.Nodes);
}

bool WalkOrder::operator()(const NodePtr& a, const NodePtr& b) const
{
    if (a->WalkKey != b->WalkKey)
        return std::lexicographical_compare(a->WalkKey.begin(), a->WalkKey.end(), b->WalkKey.begin(),
                                            b->WalkKey.end());
    return a.get() < b.get();
}

namespace {

// Its place in the walk, computed once when it is queued: a comparison of
// two keys reads two short arrays, where one of two paths up the tree
// chased a pointer per level, many times per insertion, under the lock.
void SetWalkKey(Node& node) REQUIRES(ListerLock)
{
    std::vector<std::uint32_t>& key = node.WalkKey;
    key.clear();
    key.reserve(node.Depth + 1);
    const Node* parent = node.Parent.get();
    if (parent && parent->WalkKey.size() >= parent->Depth) {
        // The parent's key begins with its own place (its branch indexes,
        // which never change): down a deep chain, a walk up to the root for
        // every directory queued cost time in the square of the depth.
        key.assign(parent->WalkKey.begin(), parent->WalkKey.begin() + parent->Depth);
        key.push_back(2 * node.Index + 1);
    } else {
        for (const Node* n = &node; n->Parent; n = n->Parent.get())
            key.push_back(2 * n->Index + 1);
        std::reverse(key.begin(), key.end());
    }
    if (node.After >= 0)
        key.push_back(static_cast<std::uint32_t>(2 * node.After));
}

}  // namespace

void Enqueue(Core& core, const NodePtr& node)
{
    if (node->State == NodeState::Ahead || node->Abandoned.load(std::memory_order_relaxed))
        return;
    node->State = NodeState::Ahead;
    SetWalkKey(*node);
    ++core.Queued;
    core.Queues[node->Session].insert(node);
}

void Dequeue(Core& core, const NodePtr& node)
{
    if (node->State != NodeState::Ahead)
        return;
    node->State = NodeState::Unlisted; // the caller says what it becomes
    --core.Queued;
    const auto queue = core.Queues.find(node->Session);
    if (queue != core.Queues.end())
        queue->second.erase(node);
}

void NotifyWork(Core& core, std::size_t items)
{
    // Each notify wakes at least one sleeper; a worker woken without one
    // (the system may do so) takes a pending wake-up with it, so that the
    // count never keeps a sleeper from being woken for new work.
    const bool any = items > 0;
    while (items > 0 && core.WokenWorkers < core.IdleWorkers) {
        ++core.WokenWorkers;
        core.Work.notify_one_after_unlock();
        --items;
    }
    if (any)
        StartForWork(core);
}

void BudgetFreed(Core& core)
{
    if (!core.BudgetWaits.load() || core.Held.load() > Budget(core) / 4 * 3)
        return;
    core.BudgetWaits.store(false);
    NotifyWork(core, static_cast<std::size_t>(core.IdleWorkers));
}

void WakeReader(Core& core, const Node& committed)
{
    core.Commits.fetch_add(1, std::memory_order_release);
    if (core.Awaited && core.Awaited != &committed)
        return;
    if (core.SleepingWaiter && !core.SleeperWoken) {
        core.SleeperWoken = true;
        core.SleepingWaiter->Wake();
    }
    if (core.ReaderWaiting)
        core.Data.notify_all_after_unlock();
}

bool WatchForCommit(Core& core)
{
    const std::uint64_t before = core.Commits.load(std::memory_order_acquire);
    core.Mutex.unlock();
    const auto until = Clock::now() + ReaderWatch;
    for (unsigned spin = 1; core.Commits.load(std::memory_order_acquire) == before; ++spin) {
        if (spin % 64 == 0 && Clock::now() >= until)
            break;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    core.Mutex.lock();
    // Looked at again under the lock: a commit made between the last look
    // and the lock woke nobody, since the reader did not wait yet.
    return core.Commits.load(std::memory_order_acquire) != before;
}

// Sleeps in `waiter` (one that SleepsUntilWoken) until a commit wakes it or
// something of the window system happens; true when it gave up.
bool SleepInWaiter(Core& core, ListingWaiter* waiter)
{
    ListingWaiter* const outer = core.SleepingWaiter; // a nested wait inside a waiter's sleep
    core.SleepingWaiter = waiter;
    core.SleeperWoken = false;
    core.Mutex.unlock();
    ClosePending();
    const bool giveUp = waiter->GiveUpWaiting();
    core.Mutex.lock();
    core.SleepingWaiter = outer;
    core.SleeperWoken = false;
    return giveUp;
}

void Demand(Core& core, const NodePtr& node)
{
    Dequeue(core, node);
    if (node->State != NodeState::Unlisted && node->State != NodeState::Opened)
        return; // being read, already demanded, or over
    if (node->Abandoned.load(std::memory_order_relaxed))
        return;
    node->State = NodeState::Demanded;
    core.Demands.push_back(node);
    NotifyWork(core, 1);
}

void DemandOpen(Core& core, const NodePtr& node)
{
    if (node->State != NodeState::Unlisted || node->Abandoned.load(std::memory_order_relaxed))
        return;
    node->State = NodeState::OpenWanted;
    core.Demands.push_back(node);
    NotifyWork(core, 1);
}

void ReleaseFd(Core& core, Node& node)
{
    if (node.Fd < 0 || node.FdUsers > 0 || node.State == NodeState::Reading)
        return;
    bool keep = !node.Abandoned.load(std::memory_order_relaxed);
    if (keep && node.State == NodeState::Done && !node.Root)
        keep = node.UnopenedChildren > 0 && core.Fds * 2 <= core.FdLimit;
    if (keep)
        return;
    if (core.Spares.size() < core.SpareTarget && !core.Stopping)
        core.Spares.push_back(node.Fd); // kept in hand as a spare
    else
        PendingCloses().push_back(node.Fd); // closed once the lock is let go
    node.Fd = -1;
    --core.Fds;
    if (core.Fds + 3 >= core.FdLimit)
        NotifyWork(core, 1);
}

void Discard(Core& core, const NodePtr& node, Graveyard* graveyard)
{
    const std::size_t held = core.Held;
    std::vector<NodePtr> todo{node};
    while (!todo.empty()) {
        NodePtr n = std::move(todo.back());
        todo.pop_back();
        Dequeue(core, n);
        n->Abandoned.store(true, std::memory_order_relaxed);
        if (n->State != NodeState::Reading)
            n->State = NodeState::Discarded; // else its worker's commit makes it so
        {
            HandoverGuard handover(n->Handover);
            for (auto& chunk : n->Chunks) {
                core.Held -= chunk->Cost;
                if (graveyard)
                    graveyard->Chunks.push_back(std::move(chunk));
            }
            n->Chunks.clear();
        }
        PublishOver(*n);
        for (NodePtr& child : n->Children) {
            if (!child->HasReader)
                todo.push_back(child);
            if (graveyard)
                graveyard->Nodes.push_back(std::move(child));
        }
        n->Children.clear();
        n->UnopenedChildren = 0;
        ReleaseFd(core, *n);
    }
    if (core.Held < held)
        BudgetFreed(core);
}

}  // namespace volmar::readahead
