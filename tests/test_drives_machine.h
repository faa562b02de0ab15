// A machine of the test's own making behind the drive services: a mount
// table text and the answers of each volume, keyed by mount point. What the
// services asked is recorded, and a volume can be made to hang until the
// test lets it go, as a dead network mount does.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "drives/drive_services.h"

namespace volmar::testing {

struct FakeVolume {
    VolumeSpace space;
    VolumeLabelAnswer label;
    bool removable = false;
    bool optical = false;
    bool hangs = false;  // QuerySpace blocks until the gate opens
    bool throws = false; // QuerySpace throws
    bool file = false;   // the mount point is a single file
};

// Shared between the test and the source (which the services own and a
// stuck query thread may keep alive after the services are gone).
struct FakeMachineState {
    std::mutex mutex;
    std::condition_variable gateChanged;
    bool gateOpen = false;
    std::vector<std::string> queried; // mount points, one per QuerySpace
    std::atomic<bool> sourceGone{false};

    void OpenGate()
    {
        const std::lock_guard lock(mutex);
        gateOpen = true;
        gateChanged.notify_all();
    }

    // Waits (a few seconds at most) until the source has been destroyed,
    // that is until the last query thread has finished with it.
    bool WaitUntilSourceGone()
    {
        for (int i = 0; i < 500 && !sourceGone; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return sourceGone;
    }

    bool WasQueried(const std::string& mountPoint)
    {
        const std::lock_guard lock(mutex);
        for (const std::string& m : queried)
            if (m == mountPoint)
                return true;
        return false;
    }
};

class FakeMachine final : public MachineSource {
public:
    FakeMachine(std::string table, std::map<std::string, FakeVolume> volumes,
                std::shared_ptr<FakeMachineState> state = std::make_shared<FakeMachineState>())
        : m_table(std::move(table)), m_volumes(std::move(volumes)), m_state(std::move(state))
    {
    }
    ~FakeMachine() override { m_state->sourceGone = true; }

    std::string MountTableText() override { return m_table; }

    VolumeSpace QuerySpace(const MountEntry& mount) override
    {
        const FakeVolume* volume = Find(mount);
        std::unique_lock lock(m_state->mutex);
        m_state->queried.push_back(mount.mountPoint);
        if (volume && volume->hangs)
            m_state->gateChanged.wait_for(lock, std::chrono::seconds(60),
                                          [&] { return m_state->gateOpen; });
        if (volume && volume->throws)
            throw std::runtime_error("I/O error");
        return volume ? volume->space : VolumeSpace{};
    }

    VolumeLabelAnswer QueryLabel(const MountEntry& mount) override
    {
        const FakeVolume* volume = Find(mount);
        return volume ? volume->label : VolumeLabelAnswer{};
    }

    bool IsRemovableDevice(const MountEntry& mount) override
    {
        const FakeVolume* volume = Find(mount);
        return volume && volume->removable;
    }

    bool IsFolderMount(const MountEntry& mount) override
    {
        const FakeVolume* volume = Find(mount);
        return !volume || !volume->file;
    }

    bool IsOpticalDevice(const MountEntry& mount) override
    {
        const FakeVolume* volume = Find(mount);
        return volume && volume->optical;
    }

private:
    const FakeVolume* Find(const MountEntry& mount) const
    {
        const auto it = m_volumes.find(mount.mountPoint);
        return it == m_volumes.end() ? nullptr : &it->second;
    }

    std::string m_table;
    std::map<std::string, FakeVolume> m_volumes;
    std::shared_ptr<FakeMachineState> m_state;
};

// One line of /proc/self/mountinfo. `mountPoint` is written as the kernel
// writes it: blanks, tabs, newlines and backslashes as octal escapes.
inline std::string MountLine(int id, const std::string& device, const std::string& root,
                             const std::string& mountPoint, const std::string& fsType,
                             const std::string& source)
{
    std::string escaped;
    for (const char c : mountPoint) {
        switch (c) {
        case ' ': escaped += "\\040"; break;
        case '\t': escaped += "\\011"; break;
        case '\n': escaped += "\\012"; break;
        case '\\': escaped += "\\134"; break;
        default: escaped += c;
        }
    }
    return std::to_string(id) + " 1 " + device + " " + root + " " + escaped + " rw,relatime shared:"
        + std::to_string(id) + " - " + fsType + " " + source + " rw\n";
}

inline FakeVolume Volume(std::int64_t total, std::int64_t free, std::int64_t cluster,
                         const std::string& label = std::string())
{
    FakeVolume volume;
    volume.space = VolumeSpace{total, free, cluster};
    volume.label.state = label.empty() ? VolumeLabelAnswer::State::NoLabel : VolumeLabelAnswer::State::Label;
    volume.label.label = label;
    return volume;
}

}  // namespace volmar::testing
