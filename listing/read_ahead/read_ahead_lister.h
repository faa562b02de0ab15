// The read-ahead lister: worker threads open and read the directories that a
// reader will ask for next, so that the waiting for the disk happens on many
// threads while the scanner and the selection pass still take every
// directory on their own thread and in their own order.
//
// Workers read a directory one buffer of records at a time and look at each
// entry with the rules of tree/listing_rules.h, exactly as the lister that
// reads in the caller's thread. The listings found in a directory are read
// next, deepest first, which is the order a depth-first walk asks for them;
// a listing a reader waits for is read before any other. At most a budget of
// bytes of listings that no reader has taken yet is held, and at most half of
// the descriptors the process may still open: a directory whose descriptor
// had to be given up is opened again from its nearest open ancestor, name by
// name, and checked to be the very directory listed.
//
// A process that may open few descriptors more (a low limit of open files),
// or that cannot start a single worker (no more threads, no memory for a
// stack), reads in the caller's thread instead. A directory is waited for
// to its end however long it takes; only the waiter ends a wait (a cancel).
//
// The workers start with the first reader of a lister and end with its last
// one: once a scan or a selection pass has let go of its readers, no thread
// of it is left and nothing more is read. A worker held in the kernel by a
// mount that hangs is left behind (it cannot be stopped) and ends, reading
// nothing more, once the kernel lets it go.
#pragma once

#include <functional>
#include <memory>

#include "listing/lister_factory.h"

namespace volmar {

// `workers` read a local drive; `waitingWorkers` a drive whose requests wait
// for a server (a network share, a FUSE file system), told by the file
// system of the root once it is open. With no `workers` a worker only opens
// the root, and a local drive is then read in the caller's thread.
[[nodiscard]] std::unique_ptr<DirectoryLister> MakeReadAheadLister(const ListerOptions& options, unsigned workers,
                                                                  unsigned waitingWorkers);

// Below this many free descriptors a scan reads in the caller's thread: the
// read-ahead would compete for the last descriptors with the rest of the
// program (which may hold one for every level of a deep tree).
inline constexpr int MinFreeDescriptorsForReadAhead = 256;

// Worker threads of all read-ahead listers alive in this process now.
[[nodiscard]] int LiveReadAheadWorkers();

// What the latest stop of the workers of any read-ahead lister did: how
// many workers it waited for (none of them in a system call on the drive)
// and how many it left to end alone (in one, perhaps for ever).
struct WorkerStopRecord {
    int WaitedFor = 0;
    int LeftBehind = 0;
};
[[nodiscard]] WorkerStopRecord LastWorkerStopForTesting();

// Lets only `count` more worker threads start (-1: no limit); every start
// beyond fails as where the process may start no more threads: the
// fallback a test checks.
void LimitWorkerStartsForTesting(int count);

// Lets the read-ahead take every drive for a local one, whatever its file
// system (`byTime`), until its workers' turns show that the drive waits, as
// they show it of a cold local disk; or tell a drive that waits for a server
// by its file system again (tests).
void JudgeDrivesByTimeForTesting(bool byTime);

// Calls `pause` in a reader that has handed out every entry listed so far of
// a directory whose listing goes on, once its take without the lock found
// nothing more; `over` tells whether the listing is over now. nullptr: no
// pause (tests).
using ReaderPause = void (*)(const std::function<bool()>& over);
void PauseReadersForTesting(ReaderPause pause);

}  // namespace volmar
