#include "drives/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace volmar {

namespace {

// How long a killed helper may take to end before a thread is left to reap
// it: long enough for any call the kernel lets a fatal signal interrupt.
constexpr std::chrono::milliseconds ReapGrace{2000};

// Closes a descriptor once, when the object goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int Get() const { return m_fd; }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// The attributes of a fresh helper: no signal blocked or ignored, whatever
// the starting thread had (SIGPIPE must end a helper whose reader went).
bool PrepareAttributes(posix_spawnattr_t& attributes)
{
    if (::posix_spawnattr_init(&attributes) != 0)
        return false;
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    return true;
}

// The helper's standard input and output are its pipes, its error output
// goes nowhere, and it keeps no other descriptor of the program.
bool PrepareFiles(posix_spawn_file_actions_t& files, int input, int output)
{
    if (::posix_spawn_file_actions_init(&files) != 0)
        return false;
    ::posix_spawn_file_actions_adddup2(&files, input, 0);
    ::posix_spawn_file_actions_adddup2(&files, output, 1);
    ::posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&files, 3);
    return true;
}

// Starts the helper; its pid, or -1 with `error` set.
pid_t Start(const std::string& program, const std::vector<std::string>& arguments, int input, int output,
            int& error)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t files;
    if (!PrepareAttributes(attributes)) {
        error = ENOMEM;
        return -1;
    }
    if (!PrepareFiles(files, input, output)) {
        ::posix_spawnattr_destroy(&attributes);
        error = ENOMEM;
        return -1;
    }
    pid_t pid = -1;
    error = ::posix_spawn(&pid, program.c_str(), &files, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&files);
    ::posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

// Writes what is left of `input` and reads what arrives, until the helper
// closes its output (true) or `deadline` passes (false).
bool Exchange(Descriptor& toHelper, int fromHelper, const std::string& input,
              std::chrono::steady_clock::time_point deadline, std::string& output,
              const std::function<void(const std::string&)>& onOutput)
{
    std::size_t written = 0;
    if (input.empty())
        toHelper.Close();
    char buffer[8192];
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd poller[2] = {{fromHelper, POLLIN, 0}, {toHelper.Get(), POLLOUT, 0}};
        const nfds_t count = toHelper.Get() >= 0 ? 2 : 1;
        const int ready = ::poll(poller, count, static_cast<int>(left.count()));
        if (ready <= 0)
            continue; // interrupted, or the deadline, which is tested above
        if (count == 2 && (poller[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = ::send(toHelper.Get(), input.data() + written, input.size() - written, MSG_NOSIGNAL);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size())
                toHelper.Close(); // all sent, or the helper no longer reads
        }
        if ((poller[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = ::read(fromHelper, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return true;
            output.append(buffer, static_cast<std::size_t>(n));
            if (onOutput)
                onOutput(output);
        }
    }
}

// Helpers the kernel holds after they were killed (a thread of theirs stuck
// on a dead mount) are reaped by one thread, however many there are: it
// looks at each of them every so often and ends when none is left.
struct Reaper {
    std::mutex Lock;
    std::vector<pid_t> Waiting;
    bool Running = false;
};

Reaper& TheReaper()
{
    static Reaper* reaper = new Reaper; // outlives every thread that may still use it
    return *reaper;
}

void ReapWaiting()
{
    Reaper& reaper = TheReaper();
    for (;;) {
        {
            const std::lock_guard lock(reaper.Lock);
            std::erase_if(reaper.Waiting, [](pid_t pid) {
                const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
                return done == pid || (done < 0 && errno == ECHILD);
            });
            if (reaper.Waiting.empty()) {
                reaper.Running = false;
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

void LeaveToReaper(pid_t pid)
{
    Reaper& reaper = TheReaper();
    const std::lock_guard lock(reaper.Lock);
    reaper.Waiting.push_back(pid);
    if (reaper.Running)
        return;
    try {
        std::thread(ReapWaiting).detach();
        reaper.Running = true;
    } catch (const std::system_error&) {
        // No thread: the helper stays a zombie until the next one is left
        // here or the program ends.
    }
}

// Reaps `pid`, which has ended or been killed. A helper that the kernel
// holds beyond the grace is left to a thread that reaps it when it ends.
void Reap(pid_t pid)
{
    const auto until = std::chrono::steady_clock::now() + ReapGrace;
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return;
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
    }
    LeaveToReaper(pid);
}

}  // namespace

std::string HelperProgramPath()
{
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= self.size())
        return std::string();
    self.resize(static_cast<std::size_t>(n));
    const auto slash = self.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return self.substr(0, slash + 1) + HelperProgramName;
}

HelperRun RunHelper(const std::vector<std::string>& arguments, const std::string& input,
                    std::chrono::milliseconds timeout, const std::function<void(const std::string&)>& onOutput)
{
    HelperRun run;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string program = HelperProgramPath();
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
        run.StartError = program.empty() ? ENOENT : errno;
        return run;
    }
    // The question goes through a socket, not a pipe: a helper that ends
    // before it has read it all must not end the program with SIGPIPE
    // (send with MSG_NOSIGNAL). The program's end does not block; a helper
    // that stopped reading is waited for by poll, with the deadline.
    int in[2];
    int out[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
        run.StartError = errno;
        return run;
    }
    Descriptor inWrite(in[0]), inRead(in[1]);
    if (::pipe2(out, O_CLOEXEC) != 0) {
        run.StartError = errno;
        return run;
    }
    Descriptor outRead(out[0]), outWrite(out[1]);
    ::fcntl(inWrite.Get(), F_SETFL, ::fcntl(inWrite.Get(), F_GETFL) | O_NONBLOCK);

    const pid_t pid = Start(program, arguments, inRead.Get(), outWrite.Get(), run.StartError);
    inRead.Close();
    outWrite.Close();
    if (pid < 0)
        return run;
    run.Started = true;
    run.Complete = Exchange(inWrite, outRead.Get(), input, deadline, run.Output, onOutput);
    inWrite.Close();
    outRead.Close();
    if (!run.Complete)
        ::kill(pid, SIGKILL);
    Reap(pid);
    return run;
}

}  // namespace volmar
