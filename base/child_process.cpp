#include "base/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <new>
#include <optional>

namespace volmar {

namespace {

using Clock = std::chrono::steady_clock;

// How long the parent gives the child to end after it said it is done or
// after an interrupt was passed on: long enough for an ordinary end (a
// sanitizer's report included), short enough that the caller has its status
// within a second.
constexpr auto Grace = std::chrono::milliseconds(500);

constexpr int PassedOn[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SanitizerReportsAtExit = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SanitizerReportsAtExit = true;
#else
constexpr bool SanitizerReportsAtExit = false;
#endif
#else
constexpr bool SanitizerReportsAtExit = false;
#endif

// The file the work asked to be removed after an interrupt. In a page
// shared between parent and child, made before the fork, so that the parent
// can remove the file of a child that was ended by a signal; `Armed` is set
// only while `Path` holds a whole path.
struct PendingRemoval {
    std::atomic<int> Armed{0};
    char Path[PATH_MAX] = {};
};

PendingRemoval* SharedRemoval = nullptr; // the shared page, when there is a parent
PendingRemoval OwnRemoval;               // without a parent: removed by this process
struct sigaction FormerActions[4];
bool OwnHandlers = false;

PendingRemoval& Removal()
{
    return SharedRemoval ? *SharedRemoval : OwnRemoval;
}

// Removes the pending file, if any; safe in a signal handler.
void RemovePending()
{
    PendingRemoval& removal = Removal();
    if (removal.Armed.exchange(0) == 1)
        (void)::unlink(removal.Path);
}

// Without a parent: removes the file and ends by the signal as it would have.
void RemoveAndEnd(int signal)
{
    RemovePending();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Ends this process by `signal`, as the child ended or was ended, without
// leaving a core file of the parent.
[[noreturn]] void EndBy(int signal)
{
    const struct rlimit none {0, 0};
    (void)::setrlimit(RLIMIT_CORE, &none);
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    (void)::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

// The child's status once it ended; nothing while it runs.
std::optional<int> Reap(pid_t child)
{
    int status = 0;
    pid_t got = 0;
    do
        got = ::waitpid(child, &status, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got != child)
        return std::nullopt;
    if (WIFSIGNALED(status)) {
        RemovePending(); // the child's unfinished file
        EndBy(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The child's side once the work is done: everything written reaches its
// descriptor, standard output is let go (so that a reader at its other end
// sees the end even while a stuck thread keeps this process alive), and the
// parent is told the status.
int SayDone(int statusFd, int status)
{
    std::cout.flush();
    std::clog.flush();
    const bool flushed = !std::cout.fail() && std::fflush(stdout) == 0;
    std::fflush(nullptr);
    if (!flushed && status == 0)
        status = 1; // what was reported as written did not all reach its place
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        // A sanitizer writes its findings at the very end, to standard error.
        if (!SanitizerReportsAtExit)
            ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    // From now on the child may outlive the parent: it has nothing left to
    // say, and it ends by itself once the kernel lets its threads go.
    (void)::prctl(PR_SET_PDEATHSIG, 0);
    const unsigned char byte = static_cast<unsigned char>(status & 0xff);
    while (::write(statusFd, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(statusFd);
    return status;
}

// The parent's side: waits for the child's word, its end or an interrupt.
int WatchChild(pid_t child, int statusFd, const sigset_t& watched)
{
    const int signals = ::signalfd(-1, &watched, SFD_CLOEXEC);
    std::optional<int> told;
    int interrupt = 0;
    std::optional<Clock::time_point> deadline;
    for (;;) {
        if (const std::optional<int> ended = Reap(child))
            return *ended;
        if (deadline && Clock::now() >= *deadline) {
            if (interrupt != 0) {
                ::kill(child, SIGKILL);
                RemovePending();
                EndBy(interrupt);
            }
            return told.value_or(1); // done, though a thread of it still hangs
        }
        int timeout = -1;
        if (deadline)
            timeout = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count());
        if (timeout < 0 && deadline)
            timeout = 0;
        struct pollfd fds[2] = {{statusFd, POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(fds, 2, signals < 0 ? (timeout < 0 ? 50 : std::min(timeout, 50)) : timeout) < 0
            && errno != EINTR)
            return 1;
        if (statusFd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            unsigned char byte = 0;
            const ssize_t n = ::read(statusFd, &byte, 1);
            if (n == 1 && !told) {
                told = byte;
                deadline = Clock::now() + Grace;
            }
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                ::close(statusFd);
                statusFd = -1; // the child is gone or going: its end is reaped above
            }
        }
        if (signals >= 0 && (fds[1].revents & POLLIN) != 0) {
            struct signalfd_siginfo info {};
            if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)
                && info.ssi_signo != SIGCHLD) {
                interrupt = static_cast<int>(info.ssi_signo);
                ::kill(child, interrupt);
                deadline = Clock::now() + Grace;
            }
        }
    }
}

}  // namespace

int RunInChildProcess(const std::function<int()>& work)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return work();
    sigset_t watched;
    sigset_t before;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    for (const int signal : PassedOn)
        sigaddset(&watched, signal);
    // Blocked before the fork, so that an interrupt between the fork and the
    // watch is not lost; the child unblocks them at once.
    ::sigprocmask(SIG_BLOCK, &watched, &before);
    void* page = ::mmap(nullptr, sizeof(PendingRemoval), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED)
        SharedRemoval = new (page) PendingRemoval;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) { // no more processes: the work runs here
        SharedRemoval = nullptr;
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return work();
    }
    if (child == 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        ::close(pipeFds[0]);
        // Ended with the parent (a caller that kills the program kills the
        // parent), until it has said it is done.
        (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
        return SayDone(pipeFds[1], work());
    }
    ::close(pipeFds[1]);
    return WatchChild(child, pipeFds[0], watched);
}

bool RemoveAfterInterrupt(const std::string& path)
{
    PendingRemoval& removal = Removal();
    removal.Armed.store(0);
    if (path.size() >= sizeof removal.Path || path.find('\0') != std::string::npos)
        return false;
    std::memcpy(removal.Path, path.c_str(), path.size() + 1);
    if (!SharedRemoval && !OwnHandlers) {
        struct sigaction action {};
        action.sa_handler = RemoveAndEnd;
        sigemptyset(&action.sa_mask);
        for (std::size_t k = 0; k < std::size(PassedOn); ++k)
            ::sigaction(PassedOn[k], &action, &FormerActions[k]);
        OwnHandlers = true;
    }
    removal.Armed.store(1);
    return true;
}

void KeepAfterInterrupt()
{
    Removal().Armed.store(0);
    if (OwnHandlers) {
        for (std::size_t k = 0; k < std::size(PassedOn); ++k)
            ::sigaction(PassedOn[k], &FormerActions[k], nullptr);
        OwnHandlers = false;
    }
}

}  // namespace volmar
