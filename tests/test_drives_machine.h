// A machine of the test's own making behind the drive services: a mount
// table text and the answers of each volume, keyed by mount point. What the
// services asked is recorded, and a volume can be made to hang, as a dead
// network mount does.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "drives/drive_services.h"

namespace volmar::testing {

struct FakeVolume {
    VolumeSpace Space;
    VolumeLabelAnswer Label;
    bool Removable = false;
    bool Optical = false;
    bool Hangs = false;  // QuerySpace blocks for ever, as on a dead mount
    bool Throws = false; // QuerySpace throws
    bool File = false;   // the mount point is a single file
    // Which mount the mount point's path reaches: the mount itself, another
    // one that lies over it, or the machine cannot tell (a kernel before 5.8).
    enum class Reach { Itself, Other, Unknown } Reaches = Reach::Itself;
};

// What the services asked of a machine, shared between the test and the
// source, which the services own.
class FakeMachineState {
public:
    void RecordQuery(const std::string& mountPoint)
    {
        const std::lock_guard lock(m_mutex);
        m_queried.push_back(mountPoint);
    }

    bool WasQueried(const std::string& mountPoint) const
    {
        const std::lock_guard lock(m_mutex);
        return std::find(m_queried.begin(), m_queried.end(), mountPoint) != m_queried.end();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_queried;
};

// Whether this process has a child that it has not reaped: a helper still
// running, or one that ended and was left a zombie.
inline bool HasUnreapedChild()
{
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno != ECHILD;
    return true; // a child exists: info.si_pid is 0 while it runs, its pid once it ended
}

// The machine-file word list of `volume` (machine_file.h).
inline std::string MachineFileWords(const FakeVolume& volume, std::uint64_t mountId)
{
    std::string words;
    if (volume.Removable)
        words += " removable";
    if (volume.Optical)
        words += " optical";
    if (volume.File)
        words += " file";
    if (volume.Hangs)
        words += " hang";
    if (volume.Throws)
        words += " fail";
    if (volume.Reaches == FakeVolume::Reach::Itself)
        words += " reached=" + std::to_string(mountId);
    else if (volume.Reaches == FakeVolume::Reach::Other)
        words += " reached=" + std::to_string(mountId + 100000);
    if (volume.Label.State == VolumeLabelAnswer::LabelState::Unreadable)
        words += " unreadable";
    else if (volume.Label.State == VolumeLabelAnswer::LabelState::Label)
        words += " label=" + volume.Label.Label;
    return words;
}

// A mount point written as mountinfo and machine files write it.
inline std::string EscapedMountPoint(const std::string& mountPoint)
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
    return escaped;
}

// A machine of the test's own. It is asked in the test program itself,
// except where one of its volumes hangs: that one could hold the test for
// good, so the machine is written to a machine file and asked by the helper
// program, as the real machine is.
class FakeMachine final : public MachineSource {
public:
    FakeMachine(std::string table, std::map<std::string, FakeVolume> volumes,
                std::shared_ptr<FakeMachineState> state = std::make_shared<FakeMachineState>())
        : m_table(std::move(table)), m_volumes(std::move(volumes)), m_state(std::move(state))
    {
        if (std::any_of(m_volumes.begin(), m_volumes.end(), [](const auto& v) { return v.second.Hangs; }))
            WriteMachineFile();
    }
    ~FakeMachine() override
    {
        if (!m_file.empty())
            ::unlink(m_file.c_str());
    }
    FakeMachine(const FakeMachine&) = delete;
    FakeMachine& operator=(const FakeMachine&) = delete;

    std::string MountTableText() override { return m_table; }

    std::optional<std::string> MachineFileForHelper() const override
    {
        if (m_file.empty())
            return std::nullopt;
        return m_file;
    }

    VolumeSpace QuerySpace(const MountEntry& mount) override
    {
        const FakeVolume* volume = Find(mount);
        m_state->RecordQuery(mount.MountPoint);
        if (volume && volume->Hangs)
            throw std::logic_error("a hanging volume is asked by the helper only");
        if (volume && volume->Throws)
            throw std::runtime_error("I/O error");
        return volume ? volume->Space : VolumeSpace{};
    }

    VolumeLabelAnswer QueryLabel(const MountEntry& mount) override
    {
        const FakeVolume* volume = Find(mount);
        return volume ? volume->Label : VolumeLabelAnswer{};
    }

    bool IsRemovableDevice(const MountEntry& mount) override
    {
        const FakeVolume* volume = Find(mount);
        return volume && volume->Removable;
    }

    bool IsFolderMount(const MountEntry& mount) override
    {
        const FakeVolume* volume = Find(mount);
        return !volume || !volume->File;
    }

    bool IsOpticalDevice(const MountEntry& mount) override
    {
        const FakeVolume* volume = Find(mount);
        return volume && volume->Optical;
    }

    std::optional<std::uint64_t> MountIdAt(const MountEntry& mount) override
    {
        const FakeVolume* volume = Find(mount);
        const FakeVolume::Reach reach = volume ? volume->Reaches : FakeVolume::Reach::Itself;
        switch (reach) {
        case FakeVolume::Reach::Itself: return mount.MountId;
        case FakeVolume::Reach::Other: return mount.MountId + 100000;
        case FakeVolume::Reach::Unknown: break;
        }
        return std::nullopt;
    }

private:
    const FakeVolume* Find(const MountEntry& mount) const
    {
        const auto it = m_volumes.find(mount.MountPoint);
        return it == m_volumes.end() ? nullptr : &it->second;
    }

    // The same machine as a machine file: the table, and a volume line for
    // every mount point (one without a volume of its own answers as a
    // volume whose statvfs fails and whose label cannot be read).
    void WriteMachineFile()
    {
        std::string text;
        std::map<std::string, std::uint64_t> lastId;
        for (std::size_t start = 0; start < m_table.size();) {
            std::size_t end = m_table.find('\n', start);
            if (end == std::string::npos)
                end = m_table.size();
            text += "mount " + m_table.substr(start, end - start) + "\n";
            start = end + 1;
        }
        for (const MountEntry& mount : ParseMountTable(m_table))
            lastId[mount.MountPoint] = mount.MountId;
        for (const auto& [point, id] : lastId) {
            FakeVolume none;
            none.Label.State = VolumeLabelAnswer::LabelState::Unreadable;
            const auto it = m_volumes.find(point);
            const FakeVolume& volume = it == m_volumes.end() ? none : it->second;
            text += "volume " + EscapedMountPoint(point) + " " + std::to_string(volume.Space.TotalBytes) + " "
                + std::to_string(volume.Space.FreeBytes) + " " + std::to_string(volume.Space.ClusterSize)
                + MachineFileWords(volume, id) + "\n";
        }
        char path[] = "/tmp/volmar-machine-XXXXXX";
        const int fd = ::mkstemp(path);
        if (fd < 0)
            throw std::runtime_error("no machine file");
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        m_file = path;
        if (!written)
            throw std::runtime_error("machine file not written");
    }

    std::string m_table;
    std::map<std::string, FakeVolume> m_volumes;
    std::shared_ptr<FakeMachineState> m_state;
    std::string m_file;
};

// One line of /proc/self/mountinfo. `mountPoint` is written as the kernel
// writes it: blanks, tabs, newlines and backslashes as octal escapes.
inline std::string MountLine(int id, const std::string& device, const std::string& root,
                             const std::string& mountPoint, const std::string& fsType,
                             const std::string& source, int parentId = 1)
{
    const std::string escaped = EscapedMountPoint(mountPoint);
    return std::to_string(id) + " " + std::to_string(parentId) + " " + device + " " + root + " " + escaped + " rw,relatime shared:"
        + std::to_string(id) + " - " + fsType + " " + source + " rw\n";
}

inline FakeVolume Volume(std::int64_t total, std::int64_t free, std::int64_t cluster,
                         const std::string& label = std::string())
{
    FakeVolume volume;
    volume.Space = VolumeSpace{total, free, cluster};
    volume.Label.State = label.empty() ? VolumeLabelAnswer::LabelState::NoLabel
                                       : VolumeLabelAnswer::LabelState::Label;
    volume.Label.Label = label;
    return volume;
}

// The mount line of "/" that most machines of the tests have.
inline std::string RootLine()
{
    return MountLine(28, "254:0", "/", "/", "ext4", "/dev/vda");
}

// "C:=/", "D:=/home", ... for every drive of the services.
inline QStringList DriveMap(const DriveServices& services)
{
    QStringList map;
    for (const char letter : services.ListExistingDrives().Letters)
        map << QString("%1:=%2").arg(QChar(letter)).arg(QString::fromStdString(services.MountPointOf(letter)));
    return map;
}

inline std::unique_ptr<FakeMachine> Machine(const std::string& table, std::map<std::string, FakeVolume> volumes = {},
                                            std::shared_ptr<FakeMachineState> state = std::make_shared<FakeMachineState>())
{
    return std::make_unique<FakeMachine>(table, std::move(volumes), std::move(state));
}

// What a child process with mounts of its own gave back.
struct PrivateRun {
    bool Ran = false;     // the child could make its own mounts
    std::string Output;   // what `body` returned, or why the child could not run
};

// Runs `body` in a child process with a mount namespace of its own, so the
// mounts it makes are seen by no other program and vanish with it. Making
// mounts needs root; without it `Ran` is false and `Output` says why.
inline PrivateRun RunWithPrivateMounts(const std::function<std::string()>& body)
{
    int fds[2];
    PrivateRun run;
    if (::pipe(fds) != 0) {
        run.Output = "no pipe";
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
        run.Output.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.Ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1)
        throw std::runtime_error(run.Output);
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
