/*
 * Each worker loops on one mutex: it takes a node from the demands or a session's stack, opens it
 * if need be, reads records with the mutex let go, and commits chunks and child nodes once it
 * holds the mutex again. Demand and Discard change the same state, Data tells of progress, and
 * sleeping workers wait on Work. As the mutex is dropped around system calls, a node may be
 * discarded or the generation replaced meanwhile, so Serve checks for both before it commits.
 * StartWorkers opens a generation and StopWorkers ends it.
 */
#include "tree/read_ahead_core.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace volmar::readahead {

std::atomic<int>& LiveWorkers()
{
    static std::atomic<int> live{0};
    return live;
}

namespace {

// How many buffers of records a worker reads of one directory before it
// looks for more urgent work.
constexpr int BuffersPerTurn = 4;

// A queue may still hold a node whose state has changed since, so this is asked at the moment an
// entry is taken.
[[nodiscard]] bool Available(const Node& node)
{
    return node.State == NodeState::Queued && !node.Discarded;
}

NodePtr Take(const NodePtr& node)
{
    // Reading keeps a second worker off the node and ReleaseFd from closing its descriptor while
    // the mutex is let go.
    node->State = NodeState::Reading;
    node->Demanded = false;
    return node;
}

// The most urgent work: a listing a reader waits for, else the next one of
// the newest scan's read-ahead while budget and descriptors allow.
NodePtr TakeWork(Core& core)
{
    while (!core.Demands.empty()) {
        NodePtr node = std::move(core.Demands.front());
        core.Demands.pop_front();
        if (Available(*node))
            return Take(node);
        node->Demanded = false;
    }
    // Demands were served above even when the budget is full; otherwise a reader could wait for a
    // listing held back by others not yet taken.
    if (core.Held >= core.Options.BudgetBytes)
        return nullptr;
    for (auto& [session, stack] : core.Stacks) {
        while (!stack.empty()) {
            NodePtr& top = stack.back();
            if (!Available(*top)) {
                stack.pop_back();
                continue;
            }
            // With a limit of 50, a closed node is taken at 48 open descriptors but not at 49. A
            // node already open needs none and passes.
            if (top->Fd < 0 && core.Fds + 2 > core.FdLimit)
                break; // no descriptor to spare for a listing nobody waits for yet
            NodePtr node = std::move(top);
            stack.pop_back();
            return Take(node);
        }
    }
    return nullptr;
}

// One step of a walk down from an open ancestor.
struct Step {
    std::string name;
    listing::Identity id;
    const listing::MountPlace* placeOfParent;
};

// Opens `node`: the root by its path, any other from its parent's
// descriptor, or, where that was given up, from the nearest open ancestor.
void OpenNode(Core& core, Node& node, std::unique_lock<std::mutex>& lock)
{
    // Set for a failed try too: Serve opens a node once and takes a missing descriptor after that
    // as the end of it.
    node.OpenTried = true;
    if (!node.Parent) {
        // Copied under the mutex; the results stay in locals until it is held again.
        const std::string path = node.Name;
        const bool tableOnly = core.Options.MountTableOnly;
        lock.unlock();
        listing::RootRules rules;
        int error = 0;
        const int fd = listing::OpenRoot(path, tableOnly, rules, error);
        lock.lock();
        *node.Rules = std::move(rules);
        node.Place = node.Rules->Places.get();
        node.Fd = fd;
        node.OpenError = error;
        if (fd >= 0)
            ++core.Fds;
        return;
    }
    // Collected from the node upwards and walked in reverse: for a/b/c with only a open, the steps
    // are c, b, so b is opened from a and then c from b.
    std::vector<Step> steps{{node.Name, node.Id, node.Parent->Place}};
    Node* base = node.Parent.get();
    while (base && (base->Fd < 0 || base->Discarded)) {
        if (!base->Parent)
            break;
        steps.push_back({base->Name, base->Id, base->Parent->Place});
        base = base->Parent.get();
    }
    if (!base || base->Fd < 0) {
        node.OpenError = ENOENT;
        return;
    }
    // Counts as a user so that ReleaseFd leaves the base's descriptor open while the mutex is let
    // go.
    ++base->FdUsers;
    const int baseFd = base->Fd;
    const listing::RootRules& rules = *node.Rules;
    lock.unlock();
    int dirFd = baseFd;
    int fd = -1;
    int error = 0;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        fd = listing::OpenSubdirectory(dirFd, step->name.c_str(), rules, step->placeOfParent, step->id);
        // Taken at once, before the close below can change errno.
        error = errno;
        if (step + 1 != steps.rend()) {
            if (dirFd != baseFd)
                ::close(dirFd);
            dirFd = fd;
            if (fd < 0)
                break;
        }
    }
    lock.lock();
    --base->FdUsers;
    Node& parent = *node.Parent;
    // After several steps dirFd is the parent's new descriptor; after a single step it is still
    // the base's, which belongs to its node. UnopenedChildren still counts this node, so more than
    // 1 means that another child is left.
    if (dirFd != baseFd && dirFd >= 0) {
        // The parent, opened again on the way: kept for its other children.
        if (parent.Fd < 0 && !parent.Discarded && parent.UnopenedChildren > 1 && core.Fds * 2 < core.FdLimit) {
            parent.Fd = dirFd;
            ++core.Fds;
        } else {
            ::close(dirFd);
        }
    }
    if (fd >= 0 && dirFd >= 0) {
        node.Fd = fd;
        ++core.Fds;
    } else {
        node.OpenError = error ? error : ENOENT;
    }
    // A failed open counts as well, or the parent would keep its descriptor for a child that is
    // not tried again.
    if (node.Counted) {
        node.Counted = false;
        --parent.UnopenedChildren;
    }
    // The base has lost a user and the parent perhaps its last unopened child, so either may be
    // closable now.
    ReleaseFd(core, *base);
    ReleaseFd(core, parent);
}

// Turns the records of one buffer into a chunk, looking at every entry.
std::unique_ptr<Chunk> LookAtRecords(Core& core, Node& node, int fd, const char* buffer, long length,
                                     std::vector<listing::Identity>& directories)
{
    auto chunk = std::make_unique<Chunk>();
    listing::ForEachRecord(buffer, static_cast<std::size_t>(length), [&](const char* name) {
        // Read without the mutex, hence atomics. A buffer cut short by Discard or StopWorkers is
        // dropped whole in Serve.
        if (core.StopFlag.load(std::memory_order_relaxed) || node.Abandoned.load(std::memory_order_relaxed))
            return;
        listing::Looked looked;
        const bool keep = listing::LookAt(fd, name, *node.Rules, node.Place, looked);
        node.Progress.fetch_add(1, std::memory_order_relaxed);
        if (!keep)
            return;
        const std::size_t length = std::strlen(name);
        ListedItem item;
        // Names lie end to end with their final zero, which the length leaves out: "a" and "bc"
        // get offsets 0 and 2 and take 5 bytes.
        item.NameOffset = static_cast<std::uint32_t>(chunk->Names.size());
        item.NameLength = static_cast<std::uint32_t>(length);
        item.Kind = looked.Kind;
        item.Size = looked.Size;
        chunk->Names.insert(chunk->Names.end(), name, name + length + 1);
        chunk->Items.push_back(item);
        if (looked.Kind == ItemKind::Directory)
            directories.push_back(looked.Id);
    });
    // Shrunk before the cost is taken, because the budget counts capacity, not size.
    chunk->Names.shrink_to_fit();
    chunk->Items.shrink_to_fit();
    chunk->Cost = sizeof(Chunk) + chunk->Names.capacity() + chunk->Items.capacity() * sizeof(ListedItem);
    return chunk;
}

// Hands a chunk to `node`: its subdirectories become nodes to read ahead.
void AddChunk(Core& core, const NodePtr& node, std::unique_ptr<Chunk> chunk,
              const std::vector<listing::Identity>& directories, std::vector<NodePtr>& found)
{
    std::size_t d = 0;
    for (ListedItem& item : chunk->Items) {
        if (item.Kind != ItemKind::Directory)
            continue;
        auto child = std::make_shared<Node>();
        child->Parent = node;
        child->Rules = node->Rules;
        child->Session = node->Session;
        child->Name.assign(chunk->Names.data() + item.NameOffset, item.NameLength);
        // Identities were gathered in the order of the directory items, so the next one belongs to
        // this item.
        child->Id = directories[d++];
        child->Place = node->Place ? node->Place->Find(child->Name) : nullptr;
        child->State = NodeState::Queued;
        child->Counted = true;
        ++node->UnopenedChildren;
        // The index the child is about to get, so this must come before the push.
        item.Child = static_cast<std::uint32_t>(node->Children.size());
        node->Children.push_back(child);
        found.push_back(std::move(child));
    }
    core.Held += chunk->Cost;
    node->Chunks.push_back(std::move(chunk));
}

// Reads the next buffers of `node` (opening it first if need be).
void Serve(Core& core, const NodePtr& node, std::unique_lock<std::mutex>& lock, std::vector<char>& buffer,
           std::uint64_t generation)
{
    if (node->Fd < 0 && !node->OpenTried)
        OpenNode(core, *node, lock);
    // A node wanted only open becomes Idle: it has its descriptor but is in no queue until Demand
    // makes it Queued.
    if (node->Fd < 0 || node->OpenOnly) {
        node->State = node->Fd < 0 ? NodeState::Done : NodeState::Idle;
        node->OpenOnly = false;
        core.Data.notify_all();
        return;
    }
    const int fd = node->Fd;
    std::vector<NodePtr> found;
    bool end = false;
    for (int turn = 0; turn < BuffersPerTurn && !end; ++turn) {
        lock.unlock();
        const long n = listing::ReadRecords(fd, buffer.data(), buffer.size());
        std::vector<listing::Identity> directories;
        std::unique_ptr<Chunk> chunk = n > 0 ? LookAtRecords(core, *node, fd, buffer.data(), n, directories)
                                             : nullptr;
        lock.lock();
        // Leaving here drops the chunk before its cost reaches Held.
        if (node->Discarded || core.Stopping || core.Generation != generation)
            break;
        end = n <= 0;
        if (chunk && !chunk->Items.empty())
            AddChunk(core, node, std::move(chunk), directories, found);
        if (!found.empty() || core.Held >= core.Options.BudgetBytes)
            break; // the subdirectories come first in the walk
    }
    const bool stale = node->Discarded || core.Stopping || core.Generation != generation;
    // Must leave Reading before the ReleaseFd below, which does nothing for a node being read.
    node->State = end || stale ? NodeState::Done : NodeState::Queued;
    if (!stale) {
        std::vector<NodePtr>& stack = core.Stacks[node->Session];
        if (node->State == NodeState::Queued)
            stack.push_back(node); // the rest of it after its subdirectories
        // Pushed in reverse, since the back is taken first: with x and y found, the stack ends in
        // node, y, x, and x is read next.
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            stack.push_back(*it);
    }
    // Closes a directory that was discarded while being read. One queued again keeps its
    // descriptor, and with it the kernel's position in the directory.
    ReleaseFd(core, *node);
    core.Data.notify_all();
    if (!found.empty())
        NotifyWork(core);
}

// Holds the core by value, so a detached worker keeps it alive until it ends.
void WorkerMain(CorePtr core, std::uint64_t generation, std::shared_ptr<std::atomic<bool>> finished)
{
    std::vector<char> buffer(listing::RecordBufferSize);
    {
        std::unique_lock lock(core->Mutex);
        while (!core->Stopping && core->Generation == generation) {
            NodePtr node = TakeWork(*core);
            if (!node) {
                // Needs no predicate: the loop looks at the stop conditions and the queues again
                // after a wake-up, even a spurious one.
                core->Work.wait(lock);
                continue;
            }
            Serve(*core, node, lock, buffer, generation);
        }
        // StopWorkers has already set the count to zero for a worker it left behind, and a newer
        // generation may be using it.
        if (core->Generation == generation)
            --core->Running;
        core->Ended.notify_all();
    }
    LiveWorkers().fetch_sub(1);
    finished->store(true);
}

}  // namespace

void NotifyWork(Core& core)
{
    core.Work.notify_all();
}

void Demand(Core& core, const NodePtr& node)
{
    if (node->State == NodeState::Idle)
        node->State = NodeState::Queued;
    // The node may also lie in a stack; the flag only guards against demanding it twice. A node
    // being read or done is left as it is.
    if (node->State == NodeState::Queued && !node->Demanded) {
        node->Demanded = true;
        core.Demands.push_back(node);
        NotifyWork(core);
    }
}

void ReleaseFd(Core& core, Node& node)
{
    if (node.Fd < 0 || node.FdUsers > 0 || node.State == NodeState::Reading)
        return;
    bool keep = !node.Discarded;
    // A finished directory stays open for its unopened children while at most half the limit is
    // used: with a limit of 50, at 25 open but not at 26.
    if (keep && node.State == NodeState::Done && !node.Root)
        keep = node.UnopenedChildren > 0 && core.Fds * 2 <= core.FdLimit;
    if (keep)
        return;
    ::close(node.Fd);
    node.Fd = -1;
    --core.Fds;
    // Falling from 49 to 48 of 50 lets TakeWork open ahead again, so sleepers must look anew.
    if (core.Fds + 2 >= core.FdLimit)
        NotifyWork(core);
}

void Discard(Core& core, const NodePtr& node)
{
    // A list instead of recursion, so a deep tree does not use up the thread's stack.
    std::vector<NodePtr> todo{node};
    while (!todo.empty()) {
        NodePtr n = std::move(todo.back());
        todo.pop_back();
        n->Discarded = true;
        n->Abandoned.store(true, std::memory_order_relaxed);
        for (const auto& chunk : n->Chunks)
            core.Held -= chunk->Cost;
        n->Chunks.clear();
        // A child with a reader is only unlinked, not discarded, so its reader can go on with it.
        for (NodePtr& child : n->Children)
            if (!child->HasReader)
                todo.push_back(std::move(child));
        n->Children.clear();
        n->UnopenedChildren = 0;
        ReleaseFd(core, *n);
    }
    // The freed bytes may let workers held back by the budget go on.
    NotifyWork(core);
}

void StartWorkers(const CorePtr& core, std::unique_lock<std::mutex>&)
{
    ++core->Generation;
    core->Stopping = false;
    core->StopFlag.store(false);
    core->FdLimit = std::max(4, listing::FreeDescriptors() / 2);
    // With 100 free descriptors the limit is 50 and at most 16 workers start; the lowest limit, 4,
    // still gives one.
    const unsigned count = std::max(1u, std::min<unsigned>(core->WorkerCount, core->FdLimit / 3));
    // Set before the threads start, as each one lowers it when it ends.
    core->Running = static_cast<int>(count);
    for (unsigned w = 0; w < count; ++w) {
        auto finished = std::make_shared<std::atomic<bool>>(false);
        LiveWorkers().fetch_add(1);
        core->Workers.push_back({std::thread(WorkerMain, core, core->Generation, finished), finished});
    }
}

void StopWorkers(Core& core, std::unique_lock<std::mutex>& lock)
{
    core.Stopping = true;
    core.StopFlag.store(true);
    core.Demands.clear();
    core.Stacks.clear();
    core.Work.notify_all();
    // The wait lets go of the mutex, which the workers need to commit and to count themselves out.
    const bool allEnded =
        core.Ended.wait_for(lock, std::chrono::milliseconds(250), [&] { return core.Running == 0; });
    std::vector<Worker> workers = std::move(core.Workers);
    core.Workers.clear();
    core.Running = 0;
    ++core.Generation; // a worker left behind ends without touching the count
    // Joining with the mutex held would deadlock with a worker that still has to take it.
    lock.unlock();
    for (Worker& worker : workers) {
        // A worker still in the kernel after the wait is left to end alone.
        if (allEnded || worker.Finished->load())
            worker.Thread.join();
        else
            worker.Thread.detach();
    }
    lock.lock();
}

}  // namespace volmar::readahead
