// The listers of this machine's file systems and the choice between them:
// the direct lister (tree/direct_lister.h), which reads in the caller's
// thread, and the read-ahead (tree/read_ahead/read_ahead_lister.h), whose
// worker threads open and read the directories the caller will ask for
// next while the caller still sees every directory in its own order.
//
// Both read relative to open directory descriptors, so paths of any length
// work; hand out every entry except "." and ".."; never follow a symbolic
// link (a link is a file of its own size); pass over entries that vanished
// before they could be looked at and the mount points of other mounts
// (tree/listing_rules.h says how a mount is told); and read a directory in
// bounded parts, so a directory of millions of entries costs no more memory
// than a small one. A tree deeper than the process may hold descriptors is
// read whole too.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "listing/directory_listing.h"

namespace volmar {

// Workers of a read-ahead at most: one per core up to this, which bounds
// the threads and descriptors of a scan on a very big machine.
inline constexpr unsigned MaxReadAheadWorkers = 64;
// Bytes of listings the read-ahead holds that no reader has taken yet, at
// least; the budget grows with the directories found (BudgetPerDirectory
// each), so that a big tree is not throttled by a budget made for a small
// one, while memory stays a small part of what the tree's table takes.
// The reader takes listings about as fast as many workers bring them: with
// less than about 32 MiB the workers of a 1M-file tree ran into the budget,
// stopped and started again while the reader caught up with them, and the
// scan waited for them. The memory held stays far below the budget.
inline constexpr std::size_t DefaultReadAheadBudget = 32 * 1024 * 1024;
inline constexpr std::size_t BudgetPerDirectory = 256;
// Workers per core on a drive whose requests wait for a server (a network
// share, a FUSE file system): there the workers wait on the drive rather
// than on the processor, and more requests in flight make the scan faster.
// A worker looks at the entries of a directory one after the other, so each
// keeps one request in flight: on a drive that answers after 1 ms, 2 per
// core took 2.1 s for 23,000 entries on 15 cores, 4 per core 1.2 s.
inline constexpr unsigned WaitingWorkersPerCore = 4;
inline constexpr unsigned MaxWaitingWorkers = 128;

struct ListerOptions {
    // Worker threads: 0 one per core up to MaxReadAheadWorkers; 1 reads in
    // the caller's thread, without read-ahead. On a machine of one core, 0
    // reads a local drive in the caller's thread and one that waits for a
    // server with workers.
    unsigned Workers = 0;
    std::size_t BudgetBytes = DefaultReadAheadBudget;
    // Let the budget grow with the directories found.
    bool BudgetGrows = true;
    // Decide mounts by the mount table even where the kernel tells the mount
    // of each entry: what a kernel before Linux 5.8 gets.
    bool MountTableOnly = false;
    // Hand out the mount points of other mounts as ItemKind::OtherMount
    // entries (their contents stay unread), for a caller that names them.
    bool ListOtherMounts = false;
};

// The read-ahead's tuning, beside the options a caller sets: how its workers
// share their lock and the reader's thread, and when it judges a drive. Each
// says the figure or the reason that chose it; where no measurement is on
// record, it says so.
namespace readahead {

// Buffers of records (RecordBufferSize each) a worker reads of a directory
// before it hands them over and looks for more urgent work: a reader that
// waits for another directory waits at most that long per worker, and a
// directory of a million entries costs no more held memory than a few
// buffers at a time. Chosen with the first read-ahead; no figure on record.
inline constexpr int BuffersPerTurn = 4;
// Directories a worker takes at once while more than QueuedPerWorker per
// worker wait in the queue: one turn of the lock, which all workers and the
// reader share, for several jobs. The threshold was 8 with the first batches
// and came down to 2 with the spinning lock; no figure is on record for
// either number.
inline constexpr std::size_t JobsPerTurn = 4;
inline constexpr unsigned QueuedPerWorker = 2;
// The judgement of a drive whose listings wait (a cold disk): of TurnsJudged
// turns of jobs, WaitingTurnsNeeded took more than WaitingFactor times as
// long on the clock as on the processor. A listing from the cache takes about
// as long on both, one from a cold disk several times longer on the clock;
// a few turns held up otherwise (a worker put aside by the system, a page
// fault) do not make it so. Chosen as three quarters of 64 turns; no figure
// on record.
inline constexpr unsigned TurnsJudged = 64;
inline constexpr unsigned WaitingTurnsNeeded = 48;
inline constexpr std::int64_t WaitingFactor = 3;
// Chunks and nodes the readers hand to the workers to free at most (see
// Litter in read_ahead_core.h); beyond, they free them themselves, since the
// workers may all be waiting. No figure on record.
inline constexpr std::size_t MaxLitter = 4096;
// Chunks a worker keeps to fill again instead of allocating. No figure on
// record.
inline constexpr std::size_t KeptChunks = 32;
// Nodes whose readers ended that are discarded together, in one turn of the
// lock, at most: the listings read ahead below them (of subdirectories
// nobody opened) wait that long to give their budget back. No figure on
// record.
inline constexpr std::size_t FinishedPerTurn = 64;
// How long a waiting reader waits for a listing on the lock's condition
// before it lets its waiter run, or sleeps in one that sleeps until woken;
// a waiter that does not is let run this often. 2 ms keep the window's
// answer to a click or a repaint far below what a user sees.
inline constexpr std::chrono::milliseconds WaitSlice{2};
// How long a reader that finds its listing not yet there watches for the
// next commit of a worker before it sleeps on the lock's condition. Down a
// chain of single directories the reader always waits for the one worker
// that reads a step ahead, some 10 µs a directory: a sleep and a wake-up
// each time cost more than that (2,000 nested directories: 74 ms with the
// sleeps, see the report in bench/small_work.sh). A wait that is longer,
// on a drive that waits, loses no more than this to the watch. A reader
// watches only while fewer workers run than a local drive gets, so that it
// never takes the core of one.
inline constexpr std::chrono::microseconds ReaderWatch{50};
// Address space a worker takes at most: its stack (8 MiB) and the arena the
// allocator gives a thread of its own (64 MiB on a 64-bit system), with room
// to spare.
inline constexpr std::uint64_t WorkerAddressSpace = 80ull << 20;

}  // namespace readahead

// The lister of this machine's file systems. A scan holds descriptors of
// many directories at once: the programs raise their limit of open files as
// they start (base/open_file_limit.h).
[[nodiscard]] std::unique_ptr<DirectoryLister> MakeSystemLister(const ListerOptions& options = {});

// The number of workers `options` gives on this machine for a local drive
// (0: it is read in the caller's thread).
[[nodiscard]] unsigned ReadAheadWorkers(const ListerOptions& options);

// The number of workers for a drive whose requests wait for a server; the
// same as ReadAheadWorkers() where `options` names a number.
[[nodiscard]] unsigned WaitingDriveWorkers(const ListerOptions& options);

}  // namespace volmar
