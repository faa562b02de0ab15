#include "drives/root_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <mutex>

#include "drives/helper_process.h"
#include "drives/helper_protocol.h"

namespace volmar {

RootProbe LookAtRoot(const std::string& path)
{
    RootProbe probe;
    probe.Answered = true;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        probe.Error = errno;
        return probe;
    }
    probe.IsDirectory = S_ISDIR(st.st_mode);
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) == 0)
        probe.ClusterSize = static_cast<std::int64_t>(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
    if (probe.IsDirectory) {
        // stat needs no read permission on the folder itself, so only opening it shows whether it
        // can be listed: a folder of mode 0711 owned by another user passes stat, yet fails here
        // with EACCES for an ordinary user.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            probe.Error = errno;
        else
            ::close(fd);
    }
    return probe;
}

namespace {

// The answer of the last look, for a caller that asks about the same root
// again at once (the report asks whether a target is a saved scan, then
// what kind of directory it is): one helper start instead of two. Kept a
// moment only, so that a root that changes is seen as it is.
struct LastProbe {
    std::mutex Lock;
    std::string Path;
    RootProbe Answer;
    std::chrono::steady_clock::time_point When;
};

LastProbe& TheLastProbe()
{
    static LastProbe last;
    return last;
}

constexpr auto ProbeKept = std::chrono::milliseconds(500);

}  // namespace

RootProbe ProbeRoot(const std::string& path, std::chrono::milliseconds timeout)
{
    LastProbe& last = TheLastProbe();
    {
        const std::lock_guard lock(last.Lock);
        if (last.Path == path && std::chrono::steady_clock::now() - last.When < ProbeKept)
            return last.Answer;
    }
    const RootProbe probe = AskAboutRoot(path, timeout);
    if (probe.Answered) {
        const std::lock_guard lock(last.Lock);
        last.Path = path;
        last.Answer = probe;
        last.When = std::chrono::steady_clock::now();
    }
    return probe;
}

RootProbe AskAboutRoot(const std::string& path, std::chrono::milliseconds timeout)
{
    std::string question;
    helper::PutText(question, path);
    const HelperRun run = RunHelper({helper::RootQuestion}, question, timeout);
    if (!run.Started)
        return LookAtRoot(path); // no process to be had: asked here, as a live root answers at once
    if (run.Complete)
        if (auto answer = helper::DecodeRootAnswer(run.Output))
            return *answer;
    RootProbe probe;
    probe.Answered = false;
    probe.Error = ETIMEDOUT;
    return probe;
}

}  // namespace volmar
