/*
 * Gathers the facts of a list of mounts without letting a dead volume hold the caller for longer
 * than the time limit, as long as a helper process can be used. QueryVolumes sends the mounts to
 * the helper and decodes its output; in the helper, AnswerVolumesQuestion shares them out among
 * threads, which write every answer as soon as it is ready. Both sides put the questions through
 * AskVolume, and an answer carries its mount's index, so answers may arrive in any order.
 */
#include "drives/volume_query.h"

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "base/write_all.h"
#include "drives/helper_process.h"
#include "drives/helper_protocol.h"
#include "drives/machine_file.h"

namespace volmar {

namespace {

std::vector<std::optional<VolumeFacts>> AskHere(MachineSource& source, const std::vector<MountEntry>& mounts)
{
    std::vector<std::optional<VolumeFacts>> answers(mounts.size());
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        try {
            answers[i] = AskVolume(source, mounts[i]);
        } catch (...) {
            // A volume whose questions fail gives no answer.
        }
    }
    return answers;
}

}  // namespace

VolumeFacts AskVolume(MachineSource& source, const MountEntry& mount)
{
    VolumeFacts facts;
    facts.Folder = source.IsFolderMount(mount);
    facts.ReachedMountId = source.MountIdAt(mount);
    // For a mount of a single file the remaining questions are skipped and those facts keep their
    // defaults.
    if (facts.Folder) {
        facts.Space = source.QuerySpace(mount);
        facts.Label = source.QueryLabel(mount);
        facts.Removable = source.IsRemovableDevice(mount);
        facts.Optical = source.IsOpticalDevice(mount);
    }
    return facts;
}

VolumeAnswers QueryVolumes(MachineSource& source, const std::vector<MountEntry>& mounts,
                           std::chrono::milliseconds timeout,
                           const std::function<void(const VolumeAnswers&)>& onProgress)
{
    if (mounts.empty())
        return {};
    const std::optional<std::string> machine = source.MachineFileForHelper();
    // Without a machine file to name, the helper could not rebuild this source, so it is asked
    // here, with no time limit.
    if (!machine)
        return AskHere(source, mounts);
    std::function<void(const std::string&)> onOutput;
    if (onProgress)
        onOutput = [&](const std::string& soFar) { onProgress(helper::DecodeVolumeAnswers(soFar, mounts.size())); };
    const HelperRun run
        = RunHelper({helper::VolumesQuestion}, helper::EncodeVolumesQuestion(*machine, mounts), timeout, onOutput);
    if (!run.Started)
        return AskHere(source, mounts);
    // Whether the run completed is not checked: volumes that answered before the time ran out
    // still count.
    return helper::DecodeVolumeAnswers(run.Output, mounts.size());
}

bool AnswerVolumesQuestion(const std::string& question, int out)
{
    std::string machineFile;
    std::vector<MountEntry> mounts;
    if (!helper::DecodeVolumesQuestion(question, machineFile, mounts))
        return false;
    const std::unique_ptr<MachineSource> source
        = machineFile.empty() ? MakeSystemMachineSource() : MakeMachineSourceFromFile(machineFile);

    std::atomic<std::size_t> next{0};
    std::mutex sending;
    auto work = [&] {
        // With 3 mounts and 2 threads, indices 0 and 1 go out first, the thread that finishes
        // first takes 2, and a draw of 3 ends the loop. A blocked volume holds up one thread only.
        for (std::size_t i; (i = next.fetch_add(1)) < mounts.size();) {
            std::string answer;
            try {
                answer = helper::EncodeVolumeAnswer(static_cast<std::uint32_t>(i), AskVolume(*source, mounts[i]));
            } catch (...) {
                continue; // a volume whose questions fail gives no answer
            }
            // Taken after the questions, so that a slow volume delays no other answer, while two
            // answers cannot mix in the output.
            const std::lock_guard lock(sending);
            // A program that stopped listening has given up on the answer.
            (void)WriteAll(out, answer);
        }
    };
    std::vector<std::thread> workers;
    const std::size_t count = std::min<std::size_t>(VolumeQueryWorkers, mounts.size());
    for (std::size_t w = 0; w < count; ++w) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer threads; the ones there take every volume
        }
    }
    if (workers.empty())
        work();
    // The threads use this function's locals by reference, so it must not return before they end.
    for (std::thread& worker : workers)
        worker.join();
    return true;
}

}  // namespace volmar
