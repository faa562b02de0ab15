// The jobs of a read-ahead's workers (listing/read_ahead/read_ahead_core.h):
// what a worker takes, how it opens and reads a directory without the lock,
// and how it hands the results over under it (the workers' loop, their start
// and their stop are in read_ahead_workers.cpp).
#include "listing/read_ahead/read_ahead_core.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "listing/descriptor_lending.h"

namespace volmar::readahead {

namespace {

NodePtr Take(const NodePtr& node, bool& openOnly) REQUIRES(ListerLock)
{
    openOnly = node->State == NodeState::OpenWanted;
    node->State = NodeState::Reading;
    return node;
}

// The most urgent work: a listing a reader waits for, else the next one of
// the newest scan's read-ahead while budget and descriptors allow. `openOnly`
// tells whether the directory taken is only to be opened.
NodePtr TakeWork(Core& core, bool& openOnly) REQUIRES(core.Mutex, ListerLock)
{
    while (!core.Demands.empty()) {
        NodePtr node = std::move(core.Demands.front());
        core.Demands.pop_front();
        const bool wanted = node->State == NodeState::Demanded || node->State == NodeState::OpenWanted;
        if (wanted && !node->Abandoned.load(std::memory_order_relaxed))
            return Take(node, openOnly);
    }
    if (core.Held.load() >= Budget(core)) {
        // The flag is set first and the budget tested again: a reader that
        // hands out a listing without the lock lowers Held first and reads
        // the flag then. Both in one total order (sequentially consistent),
        // either that reader sees the flag and wakes the sleepers, or this
        // test sees what it freed: no worker sleeps for budget that came
        // free unseen.
        core.BudgetWaits.store(true);
        if (core.Held.load() >= Budget(core))
            return nullptr;
    }
    for (auto& [session, queue] : core.Queues) {
        if (queue.empty())
            continue;
        const NodePtr& first = *queue.begin();
        if (first->Fd < 0 && core.Fds + core.Reserved + 2 > core.FdLimit)
            continue; // no descriptor to spare for a listing nobody waits for yet
        NodePtr node = first;
        Dequeue(core, node);
        return Take(node, openOnly);
    }
    return nullptr;
}

// Whether the file system of `fd` answers through a server: a network share
// or a FUSE file system, whose requests wait on the wire, not on the disk.
[[nodiscard]] bool WaitsForAServer(int fd)
{
    if (DrivesJudgedByTime().load(std::memory_order_relaxed))
        return false;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:     // NFS
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x517B:     // SMB
    case 0x65735546: // FUSE
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x564C:     // NCP
    case 0x6B414653: // AFS
        return true;
    default:
        return false;
    }
}

void Prepare(Core& core, Job& job) REQUIRES(core.Mutex, ListerLock)
{
    Node& node = *job.Target;
    job.Fd = node.Fd;
    if (node.Fd >= 0 || node.OpenResult.load() != 0)
        return;
    job.Reserved = 2; // its own, and one on the way down from an ancestor
    core.Reserved += job.Reserved;
    if (!node.Parent) {
        job.OpenRoot = true;
        job.RootPath = node.Name;
        return;
    }
    job.Steps.push_back({node.Name, node.Id, node.Parent->Place});
    Node* base = node.Parent.get();
    while (base->Parent && (base->Fd < 0 || base->Abandoned.load(std::memory_order_relaxed))) {
        job.Steps.push_back({base->Name, base->Id, base->Parent->Place});
        base = base->Parent.get();
    }
    if (base->Fd < 0) {
        job.Steps.clear();
        job.Error = ENOENT;
        return;
    }
    ++base->FdUsers;
    job.Base = base;
    job.BaseFd = base->Fd;
}

// Opens the subdirectory `name`; when the process has no descriptor left,
// gives up one of the spares and tries again.
int OpenWithSpare(Core& core, int dirFd, const Step& step, const listing::RootRules& rules) EXCLUDES(core.Mutex)
{
    const auto open = [&] {
        return listing::OpenSubdirectory(dirFd, step.Name.c_str(), rules, step.PlaceOfParent, step.Id);
    };
    const auto lendSpare = [&] {
        int spare = -1;
        {
            Lock lock(core.Mutex);
            if (!core.Spares.empty()) {
                spare = core.Spares.back();
                core.Spares.pop_back();
            }
        }
        if (spare < 0)
            return false;
        ::close(spare);
        return true;
    };
    return listing::OpenLending(open, lendSpare);
}

// Opens the node of `job`: the root by its path, any other from its
// parent's descriptor or, where that was given up, from the nearest open
// ancestor, name by name.
void OpenWithoutLock(Core& core, Job& job) EXCLUDES(core.Mutex)
{
    if (job.OpenRoot) {
        job.Fd = listing::OpenRoot(job.RootPath, core.Options.MountTableOnly, job.Rules, job.Error);
        job.Rules.ListOtherMounts = core.Options.ListOtherMounts;
        job.WaitingDrive = job.Fd >= 0 && WaitsForAServer(job.Fd);
        return;
    }
    if (!job.Base)
        return;
    const listing::RootRules& rules = *job.Target->Rules;
    int dirFd = job.BaseFd;
    for (auto step = job.Steps.rbegin(); step != job.Steps.rend(); ++step) {
        const int fd = OpenWithSpare(core, dirFd, *step, rules);
        job.Error = fd < 0 ? errno : 0;
        if (step + 1 == job.Steps.rend()) {
            job.Fd = fd;
            break;
        }
        if (dirFd != job.BaseFd)
            ::close(dirFd);
        dirFd = fd;
        if (fd < 0)
            break;
    }
    if (dirFd != job.BaseFd && dirFd >= 0)
        job.ReopenedParent = dirFd;
}

// Hands the results of opening over to the nodes.
void CommitOpen(Core& core, Job& job, bool current) REQUIRES(core.Mutex, ListerLock)
{
    Node& node = *job.Target;
    const bool opened = job.Reserved > 0; // this job tried to open it
    core.Reserved -= job.Reserved;
    job.Reserved = 0;
    if (job.OpenRoot) {
        *node.Rules = std::move(job.Rules);
        node.Place = node.Rules->Places.get();
        if (current) { // a worker left behind tells nothing of the scan now
            if (job.WaitingDrive)
                core.WaitingDrive = true;
            core.RootWaits = job.WaitingDrive;
        }
    }
    if (job.Fd >= 0 && node.Fd < 0) {
        node.Fd = job.Fd;
        ++core.Fds;
    } else if (job.Fd < 0) {
        const int error = job.Error ? job.Error : ENOENT;
        if (opened)
            node.OpenError = error;
        node.ListError = error;
    }
    if (opened)
        node.OpenResult.store(node.Fd >= 0 ? 1 : 2);
    if (!node.Parent)
        return;
    Node& parent = *node.Parent;
    if (job.ReopenedParent >= 0) {
        // The parent, opened again on the way: kept for its other children.
        if (parent.Fd < 0 && !parent.Abandoned.load(std::memory_order_relaxed) && parent.UnopenedChildren > 1 && core.Fds * 2 < core.FdLimit) {
            parent.Fd = job.ReopenedParent;
            ++core.Fds;
        } else {
            PendingCloses().push_back(job.ReopenedParent);
        }
    }
    if (opened && node.Id.Known)
        --parent.UnopenedChildren; // a listed subdirectory, counted when it was found
    if (job.Base) {
        --job.Base->FdUsers;
        ReleaseFd(core, *job.Base);
    }
    ReleaseFd(core, parent);
}

// Gives the empty `room` space for `need` elements at once: a vector grown
// as it fills took a dozen allocations for a fresh chunk. One whose space is
// well over the need is made anew, since the space counts against the budget.
template <typename T>
void FitRoom(std::vector<T>& room, std::size_t need, std::size_t slack)
{
    if (room.capacity() >= need && room.capacity() <= need + need / 2 + slack)
        return;
    std::vector<T> fitted;
    fitted.reserve(need);
    room.swap(fitted);
}

// Turns the records of one buffer into a chunk, looking at every entry.
std::unique_ptr<Chunk> LookAtRecords(Core& core, Node& node, int fd, const char* buffer, long length,
                                     std::vector<listing::Identity>& directories, int& error)
{
    std::unique_ptr<Chunk> chunk = ReuseChunk();
    std::size_t entries = 0;
    std::size_t nameBytes = 0;
    listing::ForEachRecord(buffer, static_cast<std::size_t>(length), [&](const char* name) {
        ++entries;
        nameBytes += std::strlen(name) + 1;
    });
    FitRoom(chunk->Names, nameBytes, 256);
    FitRoom(chunk->Items, entries, 8);
    listing::ForEachRecord(buffer, static_cast<std::size_t>(length), [&](const char* name) {
        if (core.StopFlag.load(std::memory_order_relaxed) || node.Abandoned.load(std::memory_order_relaxed))
            return;
        listing::Looked looked;
        const bool keep = listing::LookAt(fd, name, *node.Rules, node.Place, looked);
        if (!keep) {
            if (looked.Error != 0 && error == 0)
                error = looked.Error; // could not be looked at: the listing is not whole
            return;
        }
        const std::size_t length = std::strlen(name);
        ListedItem item;
        item.NameOffset = static_cast<std::uint32_t>(chunk->Names.size());
        item.NameLength = static_cast<std::uint32_t>(length);
        item.Facts = looked;
        chunk->Names.insert(chunk->Names.end(), name, name + length + 1);
        chunk->Items.push_back(item);
        if (looked.Kind == ItemKind::Directory)
            directories.push_back(looked.Id);
    });
    // A reused chunk keeps its room unless it is well over what this
    // listing needs: the room counts against the budget.
    if (chunk->Names.capacity() > chunk->Names.size() + chunk->Names.size() / 2 + 256)
        chunk->Names.shrink_to_fit();
    if (chunk->Items.capacity() > chunk->Items.size() + chunk->Items.size() / 2 + 8)
        chunk->Items.shrink_to_fit();
    chunk->Cost = sizeof(Chunk) + chunk->Names.capacity() + chunk->Items.capacity() * sizeof(ListedItem);
    return chunk;
}

// The nodes of the subdirectories of one read, made without the lock: only
// their place among the parent's children waits for it.
void MakeChildren(const NodePtr& node, const Chunk& chunk, const std::vector<listing::Identity>& directories,
                  std::vector<NodePtr>& children)
{
    std::size_t d = 0;
    children.reserve(directories.size());
    for (const ListedItem& item : chunk.Items) {
        if (item.Facts.Kind != ItemKind::Directory)
            continue;
        auto child = std::make_shared<Node>();
        child->Parent = node;
        child->Depth = node->Depth + 1;
        child->Rules = node->Rules;
        child->Session = node->Session;
        child->Name.assign(chunk.Names.data() + item.NameOffset, item.NameLength);
        child->Id = directories[d++];
        child->Place = node->Place ? node->Place->Find(child->Name) : nullptr;
        ReserveWalkKey(*child);
        children.push_back(std::move(child));
    }
}

// Hands a chunk to `node`: its subdirectories become nodes to read ahead.
void AddChunk(Core& core, const NodePtr& node, std::unique_ptr<Chunk> chunk, std::vector<NodePtr>& children,
              std::vector<NodePtr>& found) REQUIRES(core.Mutex, ListerLock)
{
    std::size_t d = 0;
    for (ListedItem& item : chunk->Items) {
        if (item.Facts.Kind != ItemKind::Directory)
            continue;
        NodePtr& child = children[d++];
        child->Index = static_cast<std::uint32_t>(node->Children.size());
        ++node->UnopenedChildren;
        ++core.Directories;
        item.Child = child;
        node->Children.push_back(child);
        found.push_back(std::move(child));
    }
    core.Held += chunk->Cost;
    HandoverGuard handover(node->Handover);
    node->Chunks.push_back(std::move(chunk));
}

// Reads the next buffers of the job's directory: to its end, or until a
// full buffer brought subdirectories, which come first in the walk.
void ReadWithoutLock(Core& core, Job& job, std::vector<char>& buffer) EXCLUDES(core.Mutex)
{
    if (job.Fd < 0 || job.OpenOnly || job.OpenRoot)
        return; // a root is read once its rules are handed over
    Node& node = *job.Target;
    for (int turn = 0; turn < BuffersPerTurn; ++turn) {
        const long n = listing::ReadRecords(job.Fd, buffer.data(), buffer.size());
        if (n <= 0) {
            if (n < 0 && job.ListError == 0)
                job.ListError = errno; // the listing ends here, short
            job.End = true;
            return;
        }
        Job::Read read;
        read.Part = LookAtRecords(core, node, job.Fd, buffer.data(), n, read.Directories, job.ListError);
        MakeChildren(job.Target, *read.Part, read.Directories, read.Children);
        const bool full = static_cast<std::size_t>(n) * 2 > buffer.size();
        const bool directories = !read.Directories.empty();
        if (!read.Part->Items.empty())
            job.Reads.push_back(std::move(read));
        if (core.StopFlag.load(std::memory_order_relaxed) || (full && directories))
            return;
    }
}

void Commit(Core& core, Job& job, std::uint64_t generation) REQUIRES(core.Mutex, ListerLock)
{
    CommitOpen(core, job, !core.Stopping && core.Generation == generation);
    const NodePtr& node = job.Target;
    if (node->Fd < 0 || job.OpenOnly) {
        if (node->Abandoned.load(std::memory_order_relaxed))
            node->State = NodeState::Discarded;
        else
            node->State = node->Fd < 0 ? NodeState::Done : NodeState::Opened;
        if (ListingOver(*node))
            PublishOver(*node);
        ReleaseFd(core, *node);
        WakeReader(core, *node);
        return;
    }
    const bool abandoned = node->Abandoned.load(std::memory_order_relaxed);
    const bool stale = abandoned || core.Stopping || core.Generation != generation;
    if (node->ListError == 0)
        node->ListError = job.ListError;
    std::vector<NodePtr> found;
    if (!stale)
        for (Job::Read& read : job.Reads)
            AddChunk(core, node, std::move(read.Part), read.Children, found);
    const bool more = !job.End && !stale;
    node->State = abandoned ? NodeState::Discarded : NodeState::Done;
    if (more) {
        node->After = static_cast<std::int64_t>(node->Children.size()); // the rest after its subdirectories
        node->State = NodeState::Unlisted;
        Enqueue(core, node);
    } else {
        PublishOver(*node);
    }
    if (!stale)
        for (const NodePtr& child : found)
            Enqueue(core, child);
    if (!more)
        job.SpentKey.swap(node->WalkKey); // its children have their own keys
    ReleaseFd(core, *node);
    WakeReader(core, *node);
    NotifyWork(core, found.size() + (more ? 1 : 0));
}

// The processor time of the calling thread, in nanoseconds.
[[nodiscard]] std::int64_t ThreadCpuNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Counts one turn of jobs; tells the drive waiting once most of the turns
// judged waited (under the lock).
void CountJobTime(Core& core, std::int64_t wall, std::int64_t cpu) REQUIRES(core.Mutex)
{
    if (core.WaitsTold)
        return;
    if (wall > WaitingFactor * cpu)
        ++core.WaitingTurns;
    if (++core.TimedTurns < TurnsJudged)
        return;
    if (core.WaitingTurns >= WaitingTurnsNeeded) {
        core.WaitingDrive = true;
        core.WaitsTold = true;
    }
    core.WaitingTurns = 0;
    core.TimedTurns = 0;
}

}  // namespace

void TakeTurn(Core& core, Turn& turn)
{
    const std::size_t batch = core.Queued > QueuedPerWorker * core.WorkerCount ? JobsPerTurn : 1;
    while (turn.Jobs.size() < batch) {
        bool openOnly = false;
        NodePtr node = TakeWork(core, openOnly);
        if (!node)
            break;
        Job& job = turn.Jobs.emplace_back();
        job.Target = std::move(node);
        job.OpenOnly = openOnly;
        Prepare(core, job);
    }
    // Once the drive was judged, the turns are no longer timed.
    turn.Timed = !core.WaitsTold;
}

void RunTurn(Core& core, Turn& turn, std::vector<char>& buffer)
{
    const auto wallStart = turn.Timed ? Clock::now() : Clock::time_point{};
    const std::int64_t cpuStart = turn.Timed ? ThreadCpuNanoseconds() : 0;
    for (Job& job : turn.Jobs) {
        try {
            OpenWithoutLock(core, job);
            ReadWithoutLock(core, job, buffer);
        } catch (const std::bad_alloc&) {
            // No memory for its listing: the directory ends here and is
            // named as not read whole, instead of the process aborting.
            job.Reads.clear();
            job.End = true;
            if (job.ListError == 0)
                job.ListError = ENOMEM;
        }
    }
    if (turn.Timed) {
        turn.Cpu = ThreadCpuNanoseconds() - cpuStart;
        turn.Wall = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - wallStart).count();
    }
}

void CommitTurn(Core& core, Turn& turn, std::uint64_t generation)
{
    if (turn.Timed && core.Generation == generation)
        CountJobTime(core, turn.Wall, turn.Cpu);
    for (Job& job : turn.Jobs)
        Commit(core, job, generation);
    if (core.WaitingDrive && !core.Stopping && core.Generation == generation)
        AddWaitingWorkers(core);
}

}  // namespace volmar::readahead
