/*
 * Forks a child to make the file system calls on a path and send one fixed-size record back
 * through a pipe, on which the parent waits with poll. A complete record is copied into the result
 * once the child has been reaped; otherwise the child is killed and the result carries ETIMEDOUT.
 * When no pipe or child can be made, that errno is returned as an answer.
 */
#include "tree/bounded_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace volmar {

namespace {

// What the child writes back: plain bytes, so that it needs nothing but
// calls that are safe after a fork.
struct Answer {
    int error = 0;
    int isDirectory = 0;
    std::int64_t clusterSize = 0;
};

[[noreturn]] void LookInChild(const char* path, int out)
{
    Answer answer;
    struct stat st {};
    if (::stat(path, &st) != 0) {
        answer.error = errno;
    } else {
        answer.isDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
        // A failed statvfs only leaves the cluster size at 0; it is not reported as an error.
        struct statvfs vfs {};
        if (::statvfs(path, &vfs) == 0)
            answer.clusterSize = static_cast<std::int64_t>(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
        if (answer.isDirectory) {
            // stat needs no read permission on the directory itself, so only opening it shows
            // EACCES.
            const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                answer.error = errno;
            else
                ::close(fd);
        }
    }
    // The record is far below PIPE_BUF, so the pipe takes it in one piece and the parent needs a
    // single read.
    const ssize_t written = ::write(out, &answer, sizeof answer);
    ::_exit(written == static_cast<ssize_t>(sizeof answer) ? 0 : 1);
}

}  // namespace

RootProbe ProbeRoot(const std::string& path, std::chrono::milliseconds timeout)
{
    RootProbe probe;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        probe.Answered = true;
        probe.Error = errno;
        return probe;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        LookInChild(path.c_str(), channel[1]);
    }
    ::close(channel[1]);
    if (child < 0) {
        ::close(channel[0]);
        probe.Answered = true;
        probe.Error = errno;
        return probe;
    }
    Answer answer;
    pollfd wait{channel[0], POLLIN, 0};
    int ready = 0;
    do
        ready = ::poll(&wait, 1, static_cast<int>(timeout.count()));
    while (ready < 0 && errno == EINTR);
    const bool got = ready > 0 && ::read(channel[0], &answer, sizeof answer) == static_cast<ssize_t>(sizeof answer);
    ::close(channel[0]);
    if (!got) {
        // Held by the mount: left behind, killed as soon as the kernel lets it.
        ::kill(child, SIGKILL);
        probe.Answered = false;
        probe.Error = ETIMEDOUT;
        return probe;
    }
    // The child has already written its record and has only _exit left.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    probe.Answered = true;
    probe.Error = answer.error;
    probe.IsDirectory = answer.isDirectory != 0;
    probe.ClusterSize = answer.clusterSize;
    return probe;
}

}  // namespace volmar
