/*
 * Sends a path to a helper run and turns the decoded reply, or the lack of one, into a RootProbe.
 */
#include "drives/root_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>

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

RootProbe ProbeRoot(const std::string& path, std::chrono::milliseconds timeout)
{
    std::string question;
    helper::PutText(question, path);
    const HelperRun run = RunHelper({helper::RootQuestion}, question, timeout);
    if (!run.Started)
        return LookAtRoot(path); // no process to be had: asked here, as a live root answers at once
    if (run.Complete)
        if (auto answer = helper::DecodeRootAnswer(run.Output))
            return *answer;
    // Incomplete output and a reply that does not decode end here too, so ETIMEDOUT covers both.
    RootProbe probe;
    probe.Answered = false;
    probe.Error = ETIMEDOUT;
    return probe;
}

}  // namespace volmar
