// A first look at a scan's root that cannot hold the program: the root is
// looked at (stat, statvfs, opened as a directory) in a short-lived child
// process, which the program abandons when it has not answered in time. A
// mount that hangs so holds the child only, never the program, which can
// still report and end at once.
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

[[nodiscard]] RootProbe ProbeRoot(const std::string& path,
                                  std::chrono::milliseconds timeout = DefaultProbeTimeout);

}  // namespace volmar
