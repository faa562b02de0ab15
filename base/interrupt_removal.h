// The file a supervised program's work asks to be removed should the work
// be ended by a signal (see RemoveAfterInterrupt in base/child_process.h):
// its path lies in a page that the supervising parent and its child share,
// so that whichever of them ends by the signal removes it. For the
// supervision alone; the work uses RemoveAfterInterrupt and
// KeepAfterInterrupt.
#pragma once

namespace volmar {

// Makes the page shared with the child about to be forked. Where none can
// be made the process keeps the path to itself (and removes the file on the
// interrupts itself).
void ShareRemovalWithChild();

// No child after all: the path is this process's own again.
void KeepRemovalInThisProcess();

// Removes the pending file, if any, once; safe in a signal handler.
void RemovePendingFile();

}  // namespace volmar
