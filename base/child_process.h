// Running a program's work in a child of a small parent, so that whoever
// started the program gets its exit status as soon as the work is done, even
// while a thread of the work is stuck in the kernel (a listing of a FUSE or
// hard-mounted network server that never answers). Such a thread cannot be
// ended, and a process does not end before all its threads have; so the
// parent, which starts no thread, waits for the child's word instead of for
// the child.
//
// The child runs the work, flushes what it wrote to standard output, and
// then tells the parent its exit status. The parent then gives the child a
// moment to end (so that its real status, a sanitizer's included, counts),
// and otherwise exits with the status it was told. An interrupt (Ctrl+C,
// SIGTERM, SIGHUP, SIGQUIT) is passed on to the child (SIGQUIT as SIGTERM, so
// that no core dump waits for a stuck thread); if the child has not ended a
// moment later, the parent kills it and ends by the same signal. A child
// killed from outside (SIGKILL, SIGSEGV, …) is seen within a fraction of a
// second although it cannot be reaped while a thread hangs, and the parent
// ends by the same signal. The child is killed when the parent ends,
// whichever way. Where no child can be made (no more processes), the work
// runs in the calling process.
//
// Standard output and error, where they are pipes or sockets, reach the
// caller through the parent, so that a reader sees their end together with
// the exit status. A closed standard descriptor is held by a stand-in that
// fails every read or write, so that the program's own descriptors never
// take its number.
#pragma once

#include <functional>
#include <string>

namespace volmar {

// To be called first in main(), before any thread is started. Returns, in
// the process that is to return it from main(), the exit status: the
// work's, in the child; the child's, in the parent (which may instead end
// by the signal that ended the child).
[[nodiscard]] int RunInChildProcess(const std::function<int()>& work);

// A file the work is writing and that must not outlive an interrupt: if the
// work ends by a signal (an interrupt passed on, a crash) or is killed after
// the grace, the parent removes `path` before it ends. One file at a time;
// a path of PATH_MAX bytes or more is not kept (false). Without a parent
// (no child could be made) the process removes it itself on SIGINT, SIGTERM,
// SIGHUP and SIGQUIT. Call KeepAfterInterrupt() once the file is complete or
// removed.
bool RemoveAfterInterrupt(const std::string& path);
void KeepAfterInterrupt();

}  // namespace volmar
