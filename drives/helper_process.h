// The one way VOLMAR asks a question that may hang: a call on a dead network
// or FUSE mount (statvfs, a label, a look at a folder) can block in the kernel
// for as long as the mount is dead, so such questions run in the helper
// program volmar-ask, started fresh by posix_spawn, never in a fork of the
// (threaded) program. The program waits for its answer for a bounded time,
// ends it when the time is up, and reaps every helper it started.
//
// What can still block, and when:
// - posix_spawn itself, for as long as the kernel takes to start a process.
// - A helper stuck in an uninterruptible wait of the kernel (a hard NFS
//   mount) is killed but lives on until that call returns; it holds none of
//   the program's files (only its own pipes), so not even a script that reads
//   the program's output waits for it. The program waits a moment for its end
//   and otherwise leaves a thread that reaps it whenever it ends.
// - Where no helper can be started (the process limit is reached, the helper
//   is missing), callers ask the question in the program itself, as it was
//   asked before this protection existed: a live drive then still answers,
//   and only a dead one can hold the program.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace volmar {

// The file name of the helper program, which lies beside the programs.
inline constexpr const char* HelperProgramName = "volmar-ask";

// What one run of the helper gave.
struct HelperRun {
    bool Started = false;  // false: no process could be started (StartError tells why)
    int StartError = 0;    // errno of the failed start
    bool Complete = false; // the helper closed its output before the time was up
    std::string Output;    // what it wrote, complete or not
};

// The helper program beside the running program (the folder of
// /proc/self/exe); empty when that folder cannot be told.
[[nodiscard]] std::string HelperProgramPath();

// Starts the helper with `arguments` (after its own name), writes `input` to
// its standard input and collects its standard output until it closes it or
// `timeout` has passed. A helper still running then is killed. Every helper
// started is reaped before this returns, or, if the kernel holds it past a
// moment's grace, by the one reaper thread that looks after every such
// helper. `onOutput`, when given, is called with all the output so far each
// time more of it arrives, so that a caller can use answers before the run
// ends.
[[nodiscard]] HelperRun RunHelper(const std::vector<std::string>& arguments, const std::string& input,
                                  std::chrono::milliseconds timeout,
                                  const std::function<void(const std::string&)>& onOutput = {});

}  // namespace volmar
