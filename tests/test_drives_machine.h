// A machine of the test's own making behind the drive services: a mount
// table text and the answers of each volume, keyed by mount point. What the
// services asked is recorded, and a volume can be made to hang until the
// test lets it go, as a dead network mount does.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <functional>

#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // Which mount the mount point's path reaches: the mount itself, another
    // one that lies over it, or the machine cannot tell (a kernel before 5.8).
    enum class Reach { Itself, Other, Unknown } reach = Reach::Itself;
};

// Shared between the test and the source. The services ask the volumes in a
// child process, so what the source records and the gate it waits on live in
// memory shared between the processes.
class FakeMachineState {
public:
    FakeMachineState()
    {
        void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw std::runtime_error("no shared memory");
        m_shared = new (memory) Shared{};
    }
    ~FakeMachineState() { ::munmap(m_shared, sizeof(Shared)); }
    FakeMachineState(const FakeMachineState&) = delete;
    FakeMachineState& operator=(const FakeMachineState&) = delete;

    std::atomic<bool> sourceGone{false}; // the test's own copy of the source is destroyed

    void OpenGate() { m_shared->gateOpen = 1; }

    // Waits (a few seconds at most) until the test's source has been
    // destroyed.
    bool WaitUntilSourceGone() const
    {
        for (int i = 0; i < 500 && !sourceGone; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return sourceGone;
    }

    // Waits until the gate opens, for a minute at most.
    void WaitAtGate() const
    {
        for (int i = 0; i < 12000 && m_shared->gateOpen == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    void RecordQuery(const std::string& mountPoint)
    {
        m_shared->queryProcess = static_cast<int>(::getpid());
        const int n = m_shared->count.fetch_add(1);
        if (n < MaxRecorded)
            std::snprintf(m_shared->queried[n], sizeof m_shared->queried[n], "%s", mountPoint.c_str());
    }

    bool WasQueried(const std::string& mountPoint) const
    {
        const int n = std::min<int>(m_shared->count, MaxRecorded);
        for (int i = 0; i < n; ++i)
            if (mountPoint == m_shared->queried[i])
                return true;
        return false;
    }

    // The process in which the last size query ran; 0 before any.
    [[nodiscard]] int QueryProcess() const { return m_shared->queryProcess; }

private:
    static constexpr int MaxRecorded = 256;
    struct Shared {
        std::atomic<int> gateOpen{0};
        std::atomic<int> count{0};
        std::atomic<int> queryProcess{0};
        char queried[MaxRecorded][256]{};
    };
    Shared* m_shared = nullptr;
};

// Whether process `pid` has ended (gone, or a zombie that nobody reaped yet).
inline bool ProcessEnded(int pid)
{
    if (pid <= 0)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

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
        m_state->RecordQuery(mount.mountPoint);
        if (volume && volume->hangs)
            m_state->WaitAtGate();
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

    std::optional<std::uint64_t> MountIdAt(const MountEntry& mount) override
    {
        const FakeVolume* volume = Find(mount);
        const FakeVolume::Reach reach = volume ? volume->reach : FakeVolume::Reach::Itself;
        switch (reach) {
        case FakeVolume::Reach::Itself: return mount.mountId;
        case FakeVolume::Reach::Other: return mount.mountId + 100000;
        case FakeVolume::Reach::Unknown: break;
        }
        return std::nullopt;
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
                             const std::string& source, int parentId = 1)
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
    return std::to_string(id) + " " + std::to_string(parentId) + " " + device + " " + root + " " + escaped + " rw,relatime shared:"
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

// What a child process with mounts of its own gave back.
struct PrivateRun {
    bool ran = false;     // the child could make its own mounts
    std::string output;   // what `body` returned, or why the child could not run
};

// Runs `body` in a child process with a mount namespace of its own, so the
// mounts it makes are seen by no other program and vanish with it. Making
// mounts needs root; without it `ran` is false and `output` says why.
inline PrivateRun RunWithPrivateMounts(const std::function<std::string()>& body)
{
    int fds[2];
    PrivateRun run;
    if (::pipe(fds) != 0) {
        run.output = "no pipe";
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string text;
        int code = 0;
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            text = "needs root to mount (no mount namespace of its own)";
            code = 77;
        } else {
            try {
                text = body();
            } catch (const std::exception& error) {
                text = std::string("failed: ") + error.what();
                code = 1;
            }
        }
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1)
        throw std::runtime_error(run.output);
    return run;
}

// A folder of the test's own under /tmp, made by the test process and
// removed with everything in it when the object goes. A child with mounts
// of its own mounts below it; its mounts end with the child, the folder
// then holds only the bare mount points, which the removal takes along.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* prefix)
    {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder");
        m_path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Mounts a fresh tmpfs at `path` (made if missing); throws when it cannot.
inline void MountTmpfs(const std::string& path, const std::string& options = "size=16m")
{
    ::mkdir(path.c_str(), 0755);
    if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0)
        throw std::runtime_error("cannot mount tmpfs at " + path + ": " + std::strerror(errno));
}

}  // namespace volmar::testing
