// The shared state of a read-ahead (tree/read_ahead_core.h): the order of
// its queue, demands, descriptors, and letting go of what nobody wants.
#include "tree/read_ahead/read_ahead_core.h"

#include <unistd.h>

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

bool WalkOrder::operator()(const NodePtr& a, const NodePtr& b) const
{
    // The place of each below the deepest directory both lie in: the index
    // of the branch it lies in, or its own `After` when it is that directory.
    const Node* x = a.get();
    const Node* y = b.get();
    std::int64_t xPlace = x->After;
    std::int64_t yPlace = y->After;
    while (x->Depth > y->Depth) {
        xPlace = x->Index;
        x = x->Parent.get();
    }
    while (y->Depth > x->Depth) {
        yPlace = y->Index;
        y = y->Parent.get();
    }
    while (x != y) {
        xPlace = x->Index;
        yPlace = y->Index;
        x = x->Parent.get();
        y = y->Parent.get();
    }
    if (xPlace != yPlace)
        return xPlace < yPlace;
    return a.get() < b.get();
}

void Enqueue(Core& core, const NodePtr& node)
{
    if (node->State == NodeState::Ahead || node->Abandoned.load(std::memory_order_relaxed))
        return;
    node->State = NodeState::Ahead;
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
    while (items > 0 && core.WokenWorkers < core.IdleWorkers) {
        ++core.WokenWorkers;
        core.Work.notify_one();
        --items;
    }
}

void BudgetFreed(Core& core)
{
    if (!core.BudgetWaits || core.Held > Budget(core) / 4 * 3)
        return;
    core.BudgetWaits = false;
    NotifyWork(core, static_cast<std::size_t>(core.IdleWorkers));
}

void WakeReader(Core& core)
{
    if (core.ReaderWaiting)
        core.Data.notify_all();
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
        for (auto& chunk : n->Chunks) {
            core.Held -= chunk->Cost;
            if (graveyard)
                graveyard->Chunks.push_back(std::move(chunk));
        }
        n->Chunks.clear();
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
