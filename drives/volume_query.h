// The bounded volume query: every mounted volume asked its facts by the
// helper program (helper_process.h), several at the same time, for a bounded
// time. A volume whose questions are stuck in the kernel (a dead network or
// FUSE mount) holds only a thread of the helper, never one of the program,
// so the program can end whenever it is asked to, whatever a mount does.
//
// Reading /proc/self/mountinfo happens in the program; it never touches the
// mounted file systems, only the kernel's table. Scanning a drive (the tree
// window, the selection pass, `volmar-report --tree`) reads it in the program
// itself, behind a bounded first look at its root (root_probe.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "drives/machine_source.h"

namespace volmar {

// What one volume answered.
struct VolumeFacts {
    bool Folder = true;
    std::optional<std::uint64_t> ReachedMountId; // as MachineSource::MountIdAt
    VolumeSpace Space;
    VolumeLabelAnswer Label;
    bool Removable = false;
    bool Optical = false;
};

// How many volumes the helper asks at the same time: a dead mount holds one
// of them, and a table of thousands of mounts is still asked in a few
// rounds of quick questions.
inline constexpr unsigned VolumeQueryWorkers = 16;

// Asks each of `mounts` through `source` for at most `timeout` together.
// The answers come in the order of `mounts`; a volume that did not answer in
// time, or whose questions failed, has none.
//
// A machine that the helper can make again (the real one, a machine file)
// is asked by the helper. One that exists only in this program (a test's
// own), and every machine where no helper process can be started, is asked
// here, one volume after the other, without a time limit: a live volume then
// still answers, as it did before the helper existed.
//
// `onProgress`, when given, is called with the answers so far each time the
// helper gave more, from the calling thread.
using VolumeAnswers = std::vector<std::optional<VolumeFacts>>;
[[nodiscard]] VolumeAnswers QueryVolumes(MachineSource& source, const std::vector<MountEntry>& mounts,
                                         std::chrono::milliseconds timeout,
                                         const std::function<void(const VolumeAnswers&)>& onProgress = {});

// The questions about one volume, asked of `source` in the calling process:
// what the helper does for each volume. Throws what `source` throws.
[[nodiscard]] VolumeFacts AskVolume(MachineSource& source, const MountEntry& mount);

// The helper's side: answers the volumes question `question` (as
// helper_protocol.h encodes it) on `VolumeQueryWorkers` threads, writing each
// answer to descriptor `out` as soon as it has it. Returns false for a
// question it cannot read.
bool AnswerVolumesQuestion(const std::string& question, int out);

}  // namespace volmar
