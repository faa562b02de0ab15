#include "base/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>

#include "base/interrupt_removal.h"
#include "base/output_relay.h"

namespace volmar {

namespace {

using Clock = std::chrono::steady_clock;

// How long the parent gives the child to end after it said it is done or
// after an interrupt was passed on: long enough for an ordinary end (a
// sanitizer's report included), short enough that the caller has its status
// within a second.
constexpr auto Grace = std::chrono::milliseconds(500);

constexpr int PassedOn[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The signal passed on to the child for `signal`. SIGQUIT would make the
// child dump its core, and a core dump waits for every thread, a stuck one
// too, so it would never finish: the child is asked to end by SIGTERM, and
// the parent itself ends by SIGQUIT.
[[nodiscard]] int PassedAs(int signal)
{
    return signal == SIGQUIT ? SIGTERM : signal;
}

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

// Ends this process by `signal`, as the child ended or was ended, without
// leaving a core file of the parent; the file the child was writing goes
// first.
[[noreturn]] void EndBy(int signal)
{
    RemovePendingFile();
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

// The child's status once it ended; nothing while it runs. A child ended by
// a signal ends this process by `interrupt` where the signal is the one this
// process passed on for it (SIGTERM stands in for SIGQUIT), otherwise by the
// child's own.
std::optional<int> Reap(pid_t child, int interrupt)
{
    int status = 0;
    pid_t got = 0;
    do
        got = ::waitpid(child, &status, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got != child)
        return std::nullopt;
    if (WIFSIGNALED(status))
        EndBy(interrupt != 0 && WTERMSIG(status) == PassedAs(interrupt) ? interrupt : WTERMSIG(status));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// A child that has ended, or is ending, by a signal although it cannot be
// reaped yet: a thread of it waits in the kernel where no signal reaches it
// (a FUSE server that never answers), so the process stays until the kernel
// lets that thread go. The kernel says so in /proc: the child's main thread
// is a zombie with the group's exit status (field 52 of its stat line), or,
// when the main thread is the stuck one, it holds a pending SIGKILL (which
// the kernel also gives every thread of a process that any fatal signal
// ends, for the moment until the main thread has gone).
struct ChildEnd {
    std::optional<int> Status; // in the form of waitpid's, once the main thread is gone
    bool Killed = false;       // SIGKILL pending on the main thread
};

ChildEnd EndedThoughNotReaped(pid_t child)
{
    ChildEnd end;
    const std::string dir = "/proc/" + std::to_string(child);
    char text[1024];
    const int statFd = ::open((dir + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (statFd < 0)
        return end;
    const ssize_t n = ::read(statFd, text, sizeof text - 1);
    ::close(statFd);
    if (n <= 0)
        return end;
    text[n] = '\0';
    // The command name may hold any byte but ends at the last ')'.
    const char* after = std::strrchr(text, ')');
    if (after == nullptr || after[1] != ' ')
        return end;
    const char state = after[2];
    if (state == 'Z' || state == 'X') {
        // Fields 3 to 52 follow the name; the last is the exit status.
        const char* last = std::strrchr(after, ' ');
        end.Status = last != nullptr ? std::atoi(last + 1) : 0;
        return end;
    }
    const int statusFd = ::open((dir + "/status").c_str(), O_RDONLY | O_CLOEXEC);
    if (statusFd < 0)
        return end;
    char status[4096];
    const ssize_t m = ::read(statusFd, status, sizeof status - 1);
    ::close(statusFd);
    if (m <= 0)
        return end;
    status[m] = '\0';
    const char* pending = std::strstr(status, "\nSigPnd:\t");
    if (pending != nullptr)
        end.Killed = (std::strtoull(pending + 9, nullptr, 16) & (1ULL << (SIGKILL - 1))) != 0;
    return end;
}

// How long a pending SIGKILL must stay before the main thread counts as the
// stuck one: an ordinary end takes it away within a few milliseconds.
constexpr auto KillSettles = std::chrono::milliseconds(300);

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

// A child that is ending by a signal that dumps core (SIGSEGV, SIGABRT, …)
// says which one to the parent first: a core dump waits for every thread of
// the process, and a thread stuck in the kernel never comes, so neither the
// dump nor the child ever ends, and /proc does not tell the signal. The
// handler writes the signal's number to a pipe of its own and then lets the
// signal take its course (the handler that was there before, a sanitizer's,
// or the default action with its core).
constexpr int DumpingSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ};
int CrashWordFd = -1;
struct sigaction BeforeCrash[NSIG];

extern "C" void SayCrash(int signal, siginfo_t* info, void* context)
{
    const unsigned char byte = static_cast<unsigned char>(signal);
    (void)!::write(CrashWordFd, &byte, 1);
    ::sigaction(signal, &BeforeCrash[signal], nullptr);
    if ((BeforeCrash[signal].sa_flags & SA_SIGINFO) != 0 && BeforeCrash[signal].sa_sigaction != nullptr)
        BeforeCrash[signal].sa_sigaction(signal, info, context);
    else if (BeforeCrash[signal].sa_handler != SIG_DFL && BeforeCrash[signal].sa_handler != SIG_IGN)
        BeforeCrash[signal].sa_handler(signal);
    else
        ::raise(signal); // delivered once this handler returns, by the default action
}

void SayCrashes(int fd)
{
    CrashWordFd = fd;
    struct sigaction action {};
    action.sa_sigaction = SayCrash;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (const int signal : DumpingSignals)
        ::sigaction(signal, &action, &BeforeCrash[signal]);
}

// Where no signalfd can be had, the signals are caught the old way and the
// parent looks at what was caught between its polls.
volatile std::sig_atomic_t CaughtSignal = 0;

extern "C" void CatchSignal(int signal)
{
    CaughtSignal = signal;
}

// The descriptor the parent learns of interrupts through, or -1 after the
// signals were set to be caught instead (then they are unblocked again).
int WatchSignals(const sigset_t& watched)
{
    const int fd = ::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd >= 0)
        return fd;
    struct sigaction action {};
    action.sa_handler = CatchSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : PassedOn)
        ::sigaction(signal, &action, nullptr);
    ::sigprocmask(SIG_UNBLOCK, &watched, nullptr);
    return -1;
}

// The interrupt that arrived since the last look, 0 for none.
int TakeInterrupt(int signals, const struct pollfd& watch)
{
    if (signals < 0) {
        const int caught = CaughtSignal;
        CaughtSignal = 0;
        return caught;
    }
    struct signalfd_siginfo info {};
    if ((watch.revents & POLLIN) == 0
        || ::read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info) || info.ssi_signo == SIGCHLD)
        return 0;
    return static_cast<int>(info.ssi_signo);
}

// How often the parent looks whether the child ended though it cannot be
// reaped, and how often it looks for a caught signal without a signalfd.
constexpr int LookEvery = 200;

// The parent's side: passes on the child's output, waits for the child's
// word, its end or an interrupt.
class ChildWatch {
public:
    ChildWatch(pid_t child, int statusFd, int crashFd, const sigset_t& watched, Relay (&relays)[2])
        : m_child(child), m_statusFd(statusFd), m_crashFd(crashFd), m_signals(WatchSignals(watched)), m_relays(relays)
    {
    }

    int Run()
    {
        for (;;) {
            if (const std::optional<int> ended = Reap(m_child, m_interrupt))
                return EndWith(*ended);
            if (!m_told)
                if (const std::optional<int> ended = EndedUnreaped())
                    return *ended;
            if (m_deadline && Clock::now() >= *m_deadline)
                return EndAtDeadline();
            struct pollfd fds[5] = {{m_statusFd, POLLIN, 0}, {m_signals, POLLIN, 0}, m_relays[0].Watch(),
                                    m_relays[1].Watch(), {m_crashFd, POLLIN, 0}};
            if (::poll(fds, 5, Timeout()) < 0 && errno != EINTR)
                return EndWith(1);
            for (int i = 0; i < 2; ++i)
                if (fds[2 + i].revents != 0)
                    m_relays[i].Pass();
            if (m_statusFd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                ReadStatus();
            if (m_crashFd >= 0 && fds[4].revents != 0)
                ReadCrash();
            if (const int signal = TakeInterrupt(m_signals, fds[1]); signal != 0) {
                m_interrupt = signal;
                ::kill(m_child, PassedAs(signal));
                m_deadline = Clock::now() + Grace;
            }
        }
    }

private:
    int EndWith(int status)
    {
        for (Relay& relay : m_relays)
            relay.Pass();
        return status;
    }

    // The child's end where it has ended (or was killed from outside) but
    // cannot be reaped, because a thread of it is stuck in the kernel.
    std::optional<int> EndedUnreaped()
    {
        const ChildEnd end = EndedThoughNotReaped(m_child);
        if (end.Status || (end.Killed && m_killSeen && Clock::now() - *m_killSeen >= KillSettles)) {
            for (Relay& relay : m_relays)
                relay.Pass();
            // A kill that stays pending came from outside, unless this
            // process passed on an interrupt, whose end it then is.
            const int ended = end.Status ? *end.Status : (m_interrupt != 0 ? PassedAs(m_interrupt) : SIGKILL);
            if (WIFSIGNALED(ended))
                EndBy(m_interrupt != 0 && WTERMSIG(ended) == PassedAs(m_interrupt) ? m_interrupt : WTERMSIG(ended));
            return WIFEXITED(ended) ? WEXITSTATUS(ended) : 1;
        }
        if (!end.Killed)
            m_killSeen.reset();
        else if (!m_killSeen)
            m_killSeen = Clock::now();
        return std::nullopt;
    }

    int EndAtDeadline()
    {
        if (m_crash != 0 && !m_told) { // its core dump waits for a stuck thread
            ::kill(m_child, SIGKILL);
            for (Relay& relay : m_relays)
                relay.Pass();
            EndBy(m_crash);
        }
        if (m_interrupt != 0) {
            ::kill(m_child, SIGKILL);
            for (Relay& relay : m_relays)
                relay.Pass();
            EndBy(m_interrupt);
        }
        return EndWith(m_told.value_or(1)); // done, though a thread of it still hangs
    }

    [[nodiscard]] int Timeout() const
    {
        int timeout = m_told ? -1 : LookEvery;
        if (m_signals < 0)
            timeout = std::min(LookEvery, 50);
        if (m_deadline) {
            const int left = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(*m_deadline - Clock::now()).count());
            timeout = timeout < 0 ? std::max(left, 0) : std::clamp(left, 0, timeout);
        }
        return timeout;
    }

    void ReadStatus()
    {
        unsigned char byte = 0;
        const ssize_t n = ::read(m_statusFd, &byte, 1);
        if (n == 1 && !m_told) {
            m_told = byte;
            m_deadline = Clock::now() + Grace;
        }
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            ::close(m_statusFd);
            m_statusFd = -1; // the child is gone or going: its end is reaped above
        }
    }

    void ReadCrash()
    {
        unsigned char byte = 0;
        if (::read(m_crashFd, &byte, 1) == 1 && m_crash == 0 && byte > 0 && byte < NSIG) {
            m_crash = byte;
            m_deadline = Clock::now() + Grace;
        } else {
            ::close(m_crashFd);
            m_crashFd = -1;
        }
    }

    const pid_t m_child;
    int m_statusFd;
    int m_crashFd;
    const int m_signals;
    Relay (&m_relays)[2];
    std::optional<int> m_told;
    int m_interrupt = 0;
    int m_crash = 0;                              // the signal the child said it is ending by
    std::optional<Clock::time_point> m_killSeen;  // since when SIGKILL is pending on its main thread
    std::optional<Clock::time_point> m_deadline;
};

// The signals the parent watches: the child's end, and the interrupts it
// passes on.
sigset_t WatchedSignals()
{
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    for (const int signal : PassedOn)
        sigaddset(&watched, signal);
    return watched;
}

void CloseOpen(std::initializer_list<int> fds)
{
    for (const int fd : fds)
        if (fd >= 0)
            ::close(fd);
}

}  // namespace

int RunInChildProcess(const std::function<int()>& work)
{
    KeepStandardDescriptors();
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return work();
    int crashFds[2] = {-1, -1};
    if (::pipe2(crashFds, O_CLOEXEC) != 0)
        crashFds[0] = crashFds[1] = -1;
    Relay relays[2];
    int childEnds[2] = {-1, -1};
    MakeRelays(relays, childEnds);
    const sigset_t watched = WatchedSignals();
    sigset_t before;
    // Blocked before the fork, so that an interrupt between the fork and the
    // watch is not lost; the child unblocks them at once.
    ::sigprocmask(SIG_BLOCK, &watched, &before);
    ShareRemovalWithChild();
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    const auto closeChildEnds = [&] {
        for (int& end : childEnds)
            if (end >= 0) {
                ::close(end);
                end = -1;
            }
    };
    if (child < 0) { // no more processes: the work runs here
        KeepRemovalInThisProcess();
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        CloseOpen({pipeFds[0], pipeFds[1], crashFds[0], crashFds[1]});
        closeChildEnds();
        for (Relay& relay : relays)
            relay.Close();
        return work();
    }
    if (child == 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        ::close(pipeFds[0]);
        WriteThroughRelays(relays, childEnds);
        closeChildEnds();
        if (crashFds[0] >= 0) {
            ::close(crashFds[0]);
            SayCrashes(crashFds[1]);
        }
        // Ended with the parent (a caller that kills the program kills the
        // parent), until it has said it is done.
        (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(1);
        return SayDone(pipeFds[1], work());
    }
    ::close(pipeFds[1]);
    if (crashFds[1] >= 0)
        ::close(crashFds[1]);
    closeChildEnds();
    for (Relay& relay : relays)
        if (relay.From >= 0)
            (void)::fcntl(relay.From, F_SETFL, O_NONBLOCK);
    return ChildWatch(child, pipeFds[0], crashFds[0], watched, relays).Run();
}

}  // namespace volmar
