// A first look at a scan's root that cannot hold the program: the root is
// looked at (stat, statvfs, opened as a directory) by the helper program
// (helper_process.h), which is ended when it has not answered in time. Where
// no helper can be started, the root is looked at in the program itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace volmar {

struct RootProbe {
    bool Answered = false;      // false: no answer in time (the error is then ETIMEDOUT)
    int Error = 0;              // errno of the first call that failed, 0 when all worked
    bool IsDirectory = false;
    std::int64_t ClusterSize = 0; // bytes per cluster of its file system; 0 when unknown
};

inline constexpr std::chrono::milliseconds DefaultProbeTimeout{3000};

// An answer given less than half a second ago for the same path is given
// again without a new look.
[[nodiscard]] RootProbe ProbeRoot(const std::string& path,
                                  std::chrono::milliseconds timeout = DefaultProbeTimeout);

// The same, always asking the helper anew.
[[nodiscard]] RootProbe AskAboutRoot(const std::string& path,
                                     std::chrono::milliseconds timeout = DefaultProbeTimeout);

// The look itself, in the calling process, without a time limit: what the
// helper does, and what the program does where no helper can be started.
[[nodiscard]] RootProbe LookAtRoot(const std::string& path);

}  // namespace volmar
