#include "listing/read_ahead/read_ahead_lister.h"

#include <cerrno>

#include "listing/direct_lister.h"
#include "listing/read_ahead/read_ahead_core.h"

namespace volmar {

namespace {

using namespace readahead;

// Waits for `ready`, however long it takes: asks for `node` again and again
// (it may have gone back to the queue), watches for a worker's commit for a
// moment and then sleeps until a commit wakes it. What a drive that keeps up brings comes within a moment, and is
// waited for on the lock's condition; after that moment, a waiter that
// sleeps until woken is slept in, until a commit or the window system wakes
// it, and any other is let run every few milliseconds. Without a waiter the
// wait only sleeps. false only when the waiter gave up (a cancel, or the
// window closing): an answer it has not given, or gave as "go on", ends no
// wait.
template <typename Ready>
bool WaitUntil(Core& core, const NodePtr& node, Ready ready) REQUIRES(core.Mutex, ListerLock)
{
    auto lastYield = Clock::now();
    bool watched = false;
    for (;;) {
        if (ready())
            return true;
        Demand(core, node);
        if (!watched) {
            // What a worker is about to commit comes sooner than a sleep
            // and a wake-up would take. Only while a core is left over: with
            // all the workers running, the watch would take a worker's core.
            watched = true;
            if (static_cast<unsigned>(core.Running) < core.WorkerCount && WatchForCommit(core))
                continue;
        }
        const bool outer = core.ReaderWaiting; // a nested wait inside a waiter's yield
        core.ReaderWaiting = true;
        if (core.Waiter)
            core.Data.wait_for(core.Mutex, WaitSlice);
        else
            core.Data.wait(core.Mutex);
        core.ReaderWaiting = outer;
        if (ready())
            return true;
        if (core.Waiter && core.Waiter->SleepsUntilWoken()) {
            if (SleepInWaiter(core, core.Waiter))
                return ready();
            continue;
        }
        const auto now = Clock::now();
        if (core.Waiter && now - lastYield >= WaitSlice) {
            ListingWaiter* waiter = core.Waiter;
            core.Mutex.unlock();
            ClosePending();
            const bool giveUp = waiter->GiveUpWaiting();
            core.Mutex.lock();
            lastYield = Clock::now();
            if (giveUp)
                return ready();
        }
    }
}

// WaitUntil, with `node` told as the one waited for: only its commit wakes
// the reader.
template <typename Ready>
bool WaitFor(Core& core, const NodePtr& node, Lock&, Ready ready) REQUIRES(core.Mutex, ListerLock)
{
    const Node* const outer = core.Awaited; // a nested wait inside a waiter's yield
    core.Awaited = node.get();
    const bool arrived = WaitUntil(core, node, ready);
    core.Awaited = outer;
    return arrived;
}

// Discards the nodes whose readers ended (under the lock).
void DiscardFinished(Core& core, Graveyard& graveyard) REQUIRES(core.Mutex, ListerLock)
{
    for (NodePtr& node : core.Finished) {
        Discard(core, node, &graveyard);
        graveyard.Nodes.push_back(std::move(node));
        --core.Readers; // not the last: the reader that discards them lives
    }
    core.Finished.clear();
    BudgetFreed(core);
}

// Gives up a directory whose waiter gave up: it lists nothing more.
void GiveUp(Core& core, const NodePtr& node) REQUIRES(core.Mutex, ListerLock)
{
    if (node->ListError == 0)
        node->ListError = ECANCELED;
    Discard(core, node);
}

std::atomic<ReaderPause>& ReaderPauses()
{
    static std::atomic<ReaderPause> pause{nullptr};
    return pause;
}

class ReadAheadReader final : public DirectoryReader {
public:
    // Readers was counted for this reader by its maker.
    ReadAheadReader(CorePtr core, NodePtr node) : m_core(std::move(core)), m_node(std::move(node)) {}

    ~ReadAheadReader() override
    {
        Core& core = *m_core;
        if (m_chunk)
            ReleaseChunk();
        // Most directories end with readers of their parents still alive:
        // their nodes are discarded a few at a time, not each with a turn
        // of the lock the workers share.
        if (!m_node->Root && core.Finished.size() < FinishedPerTurn
            && static_cast<std::size_t>(core.Readers.load()) > core.Finished.size() + 1) {
            core.Finished.push_back(std::move(m_node));
            return;
        }
        Graveyard graveyard(&core); // freed by the workers
        Lock lock(core.Mutex);
        DiscardFinished(core, graveyard);
        Discard(core, m_node, &graveyard);
        BudgetFreed(*m_core);
        if (m_node->Root) {
            const auto queue = m_core->Queues.find(m_node->Session);
            if (queue != m_core->Queues.end()) {
                for (const NodePtr& node : queue->second)
                    node->State = NodeState::Unlisted;
                m_core->Queued -= queue->second.size();
                m_core->Queues.erase(queue);
            }
        }
        const bool last = --m_core->Readers == 0;
        if (last)
            StopWorkers(*m_core, lock);
        lock.unlock();
        ClosePending();
        if (last)
            FreeLitter(core);
    }

    ReadAheadReader(const ReadAheadReader&) = delete;
    ReadAheadReader& operator=(const ReadAheadReader&) = delete;

    bool Next(DirectoryItem& item) override
    {
        if (m_chunk && m_position < m_chunk->Items.size())
            return Deliver(item);
        // The listing read ahead is taken without the lock the workers
        // share: that lock is asked for only to wait.
        if (m_chunk)
            ReleaseChunk();
        // Over is looked at first: set after the last chunk was added, it
        // then says that no chunk is missing from the take that follows.
        const bool over = m_node->Over.load(std::memory_order_acquire);
        if (TakeChunk(true))
            return Deliver(item);
        if (over) {
            m_error = FinalListError(*m_node);
            return false;
        }
        ClosePending();
        Graveyard graveyard(m_core.get()); // freed by the workers
        Lock lock(m_core->Mutex);
        DiscardFinished(*m_core, graveyard);
        for (;;) {
            if (m_chunk && m_position < m_chunk->Items.size())
                return Deliver(item);
            if (m_chunk)
                ReleaseChunkLocked();
            Node& node = *m_node;
            if (TakeChunk())
                continue;
            if (ListingOver(node)) {
                m_error = node.ListError;
                return false;
            }
            const bool arrived = WaitFor(*m_core, m_node, lock, [&]() REQUIRES(ListerLock) {
                return HasChunks(node) || ListingOver(node);
            });
            if (!arrived) {
                GiveUp(*m_core, m_node);
                m_error = node.ListError;
                return false;
            }
        }
    }

    std::unique_ptr<DirectoryReader> OpenChild(std::string_view name) override
    {
        // The directory Next() has just handed out: its node came with it,
        // and the read-ahead has mostly opened it already.
        if (m_lastItem && m_lastItem->Child && name.data() == m_chunk->Names.data() + m_lastItem->NameOffset
            && name.size() == m_lastItem->NameLength && !m_lastItem->Child->HasReader) {
            const int opened = m_lastItem->Child->OpenResult.load();
            if (opened == 2) {
                m_childError = m_lastItem->Child->OpenError; // written before OpenResult
                return nullptr;
            }
            if (opened == 1)
                return Take(m_lastItem->Child);
        }
        // One handed out earlier (the selection pass lists a directory
        // whole before it opens its subdirectories), mostly opened by now.
        if (NodePtr listed = FindListed(name);
            listed && !listed->HasReader && !listed->Abandoned.load(std::memory_order_relaxed)) {
            const int opened = listed->OpenResult.load();
            if (opened == 2) {
                m_childError = listed->OpenError;
                return nullptr;
            }
            if (opened == 1)
                return Take(std::move(listed));
        }
        ClosePending();
        Lock lock(m_core->Mutex);
        Node& node = *m_node;
        NodePtr child = FindChild(name);
        if (!child) {
            if (ListingOver(node)) {
                m_childError = ENOENT; // listed whole without it, or unreadable
                return nullptr;
            }
            child = AddChildByName(name);
        }
        if (child->HasReader || child->Abandoned.load(std::memory_order_relaxed)) {
            m_childError = ECANCELED;
            return nullptr;
        }
        // Known to be open, or to be no (readable) directory, before it is
        // handed out, as the lister of the scanner's thread knows it.
        if (child->OpenResult.load() == 0) {
            if (child->Fd < 0)
                DemandOpen(*m_core, child); // only opened: read once a reader asks for its entries
            const bool known = WaitFor(*m_core, child, lock, [&]() { return child->OpenResult.load() != 0; });
            if (!known) {
                GiveUp(*m_core, child);
                m_childError = ECANCELED;
                return nullptr;
            }
        }
        if (child->OpenResult.load() != 1 || child->Abandoned.load(std::memory_order_relaxed)) {
            m_childError = child->OpenError ? child->OpenError : ECANCELED;
            return nullptr;
        }
        return Take(child);
    }

    // Read only by the reader's own thread, after Next() gave false.
    int Error() const override { return m_error; }
    int ChildError() const override { return m_childError; }

private:
    // A reader of `child`, which is open.
    std::unique_ptr<DirectoryReader> Take(NodePtr child)
    {
        child->HasReader = true;
        m_core->Readers.fetch_add(1);
        return std::make_unique<ReadAheadReader>(m_core, std::move(child));
    }

    // Lets go of the chunk handed out; its directories stay children of the
    // node, to be opened by name later (the selection pass does so). Where
    // workers wait for budget, they are woken once enough came free.
    void ReleaseChunk() EXCLUDES(m_core->Mutex)
    {
        LetGoOfChunk();
        if (m_core->BudgetWaits.load()) {
            Lock lock(m_core->Mutex);
            BudgetFreed(*m_core);
        }
    }
    // The same, where this thread holds the lock.
    void ReleaseChunkLocked() REQUIRES(m_core->Mutex)
    {
        LetGoOfChunk();
        BudgetFreed(*m_core);
    }
    // Lowers Held before ReleaseChunk reads BudgetWaits, the order
    // TakeWork's test of the budget counts on.
    void LetGoOfChunk()
    {
        for (const ListedItem& listed : m_chunk->Items)
            if (listed.Child && !listed.Child->HasReader)
                m_listed.push_back(listed.Child);
        m_core->Held -= m_chunk->Cost;
        m_lastItem = nullptr;
        Drop(*m_core, std::move(m_chunk));
    }

    // Lets a test's pause run (PauseReadersForTesting) where the listing of
    // this directory goes on and nothing of it waits here.
    void PauseForTesting()
    {
        const ReaderPause pause = ReaderPauses().load(std::memory_order_relaxed);
        if (!pause)
            return;
        bool goesOn = false;
        {
            Lock lock(m_core->Mutex);
            goesOn = (m_node->State == NodeState::Ahead || m_node->State == NodeState::Reading) && !HasChunks(*m_node);
        }
        if (goesOn)
            pause([this] { return m_node->Over.load(); });
    }

    // A directory asked for by name before its parent listed it (the pass walks down to its line).
    NodePtr AddChildByName(std::string_view name) REQUIRES(m_core->Mutex, ListerLock)
    {
        Node& node = *m_node;
        auto child = std::make_shared<Node>();
        child->Parent = m_node;
        child->Depth = node.Depth + 1;
        child->Index = static_cast<std::uint32_t>(node.Children.size());
        child->Rules = node.Rules;
        child->Session = node.Session;
        child->Name = std::string(name);
        child->Place = node.Place ? node.Place->Find(name) : nullptr;
        node.Children.push_back(child);
        return child;
    }

    // Takes the next chunk listed, if there is one. Where it finds none
    // without the lock, a test may pause here (`mayPause`).
    bool TakeChunk(bool mayPause = false)
    {
        {
            HandoverGuard handover(m_node->Handover);
            if (!m_node->Chunks.empty()) {
                m_chunk = m_node->Chunks.take_front();
                m_position = 0;
                return true;
            }
        }
        if (mayPause)
            PauseForTesting();
        return false;
    }

    bool Deliver(DirectoryItem& item)
    {
        const ListedItem& listed = m_chunk->Items[m_position++];
        listing::FillItem(listed.Facts,
                          std::string_view(m_chunk->Names.data() + listed.NameOffset, listed.NameLength), item);
        m_lastItem = &listed;
        return true;
    }

    // The node of the subdirectory `name` among those handed out and not
    // opened as they were, found without the lock: a node's name never
    // changes.
    NodePtr FindListed(std::string_view name)
    {
        for (std::size_t k = 0; k < m_listed.size(); ++k) {
            const std::size_t i = (m_listedFrom + k) % m_listed.size();
            if (m_listed[i]->Name == name) {
                m_listedFrom = i + 1;
                return m_listed[i];
            }
        }
        return nullptr;
    }

    // The child node of the directory `name` found in this listing.
    NodePtr FindChild(std::string_view name) REQUIRES(ListerLock)
    {
        std::vector<NodePtr>& children = m_node->Children;
        // In the order of the listing, as the table has them.
        for (std::size_t k = 0; k < children.size(); ++k) {
            const std::size_t i = (m_searchFrom + k) % children.size();
            if (children[i]->Name == name) {
                m_searchFrom = i + 1;
                return children[i];
            }
        }
        return nullptr;
    }

    CorePtr m_core;
    NodePtr m_node;
    std::unique_ptr<Chunk> m_chunk; // the chunk being handed out, taken from the node
    std::size_t m_position = 0;
    const ListedItem* m_lastItem = nullptr; // handed out last, in m_chunk
    std::size_t m_searchFrom = 0;
    // The subdirectories handed out that were not opened as they were, in
    // the order of the listing, and where the next search begins.
    std::vector<NodePtr> m_listed;
    std::size_t m_listedFrom = 0;
    int m_error = 0;      // the node's ListError once its listing ended
    int m_childError = 0; // why the last OpenChild() gave nullptr
};

class ReadAheadLister final : public DirectoryLister {
public:
    ReadAheadLister(const ListerOptions& options, unsigned workers, unsigned waitingWorkers)
        : m_core(std::make_shared<Core>()), m_direct(MakeDirectLister(options))
    {
        m_core->Options = options;
        m_core->WorkerCount = workers;
        m_core->WaitingWorkerCount = waitingWorkers;
    }

    ListingWaiter* SetWaiter(ListingWaiter* waiter) override
    {
        Lock lock(m_core->Mutex);
        ListingWaiter* previous = m_core->Waiter;
        m_core->Waiter = waiter;
        return previous;
    }

    std::unique_ptr<DirectoryReader> OpenRoot(const std::string& path, int* error) override
    {
        Core& core = *m_core;
        ClosePending();
        // The free descriptors are counted once for a scan that starts the
        // workers (a listing of /proc/self/fd), not again for each reader.
        const int freeDescriptors = core.Readers.load() == 0 ? listing::FreeDescriptors() : 0;
        if (core.Readers.load() == 0 && freeDescriptors < MinFreeDescriptorsForReadAhead)
            return m_direct->OpenRoot(path, error);
        Lock lock(core.Mutex);
        if (core.Readers++ == 0
            && !StartWorkers(core, lock, freeDescriptors > 0 ? freeDescriptors : listing::FreeDescriptors())) {
            // Not one worker could be started: read in this thread.
            --core.Readers;
            lock.unlock();
            return m_direct->OpenRoot(path, error);
        }
        auto root = std::make_shared<Node>();
        root->Root = true;
        root->Name = path;
        root->Rules = std::make_shared<listing::RootRules>();
        root->Session = ++core.Sessions;
        DemandOpen(core, root);
        const bool answered = WaitFor(core, root, lock, [&] { return root->OpenResult.load() != 0; });
        if (!answered || root->Fd < 0) {
            if (error)
                *error = answered ? root->OpenError : ECANCELED;
            Discard(core, root);
            if (--core.Readers == 0)
                StopWorkers(core, lock);
            return nullptr;
        }
        if (core.WorkerCount == 0 && !core.RootWaits) {
            // A local drive on one core: read in this thread.
            Discard(core, root);
            if (--core.Readers == 0)
                StopWorkers(core, lock);
            lock.unlock();
            ClosePending();
            return m_direct->OpenRoot(path, error);
        }
        root->HasReader = true;
        return std::make_unique<ReadAheadReader>(m_core, std::move(root));
    }

private:
    CorePtr m_core;
    std::unique_ptr<DirectoryLister> m_direct;
};

}  // namespace

std::unique_ptr<DirectoryLister> MakeReadAheadLister(const ListerOptions& options, unsigned workers,
                                                     unsigned waitingWorkers)
{
    return std::make_unique<ReadAheadLister>(options, workers, waitingWorkers);
}

int LiveReadAheadWorkers()
{
    return readahead::LiveWorkers().load();
}

WorkerStopRecord LastWorkerStopForTesting()
{
    const readahead::StopRecord record = readahead::LastStopOfAnyLister();
    return {record.WaitedFor, record.LeftBehind};
}

void LimitWorkerStartsForTesting(int count)
{
    readahead::AllowedStarts().store(count);
}

void JudgeDrivesByTimeForTesting(bool byTime)
{
    readahead::DrivesJudgedByTime().store(byTime);
}

void PauseReadersForTesting(ReaderPause pause)
{
    ReaderPauses().store(pause);
}

}  // namespace volmar
