#include "drives/volume_query.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace volmar {

namespace {

// The first record the grandchild sends: its process id.
constexpr std::uint32_t PidRecord = std::numeric_limits<std::uint32_t>::max();

// A record: its length (4 bytes), the index of its volume (4 bytes), then
// the answer's fields in the order Encode writes them. Both ends are the
// same program on the same machine, so fields travel as raw bytes.
template <typename T>
void Put(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool Take(const std::string& in, std::size_t& pos, T& value)
{
    if (in.size() - pos < sizeof value)
        return false;
    std::memcpy(&value, in.data() + pos, sizeof value);
    pos += sizeof value;
    return true;
}

std::string Record(std::uint32_t index, const std::string& body)
{
    std::string record;
    Put(record, static_cast<std::uint32_t>(sizeof index + body.size()));
    Put(record, index);
    return record + body;
}

std::string Encode(const VolumeFacts& facts)
{
    std::string body;
    Put(body, static_cast<std::uint8_t>(facts.folder));
    Put(body, static_cast<std::uint8_t>(facts.reachedMountId.has_value()));
    Put(body, facts.reachedMountId.value_or(0));
    Put(body, facts.space.totalBytes);
    Put(body, facts.space.freeBytes);
    Put(body, facts.space.clusterSize);
    Put(body, static_cast<std::uint8_t>(facts.label.state));
    Put(body, static_cast<std::uint8_t>(facts.removable));
    Put(body, static_cast<std::uint8_t>(facts.optical));
    body += facts.label.label;
    return body;
}

std::optional<VolumeFacts> Decode(const std::string& body)
{
    VolumeFacts facts;
    std::size_t pos = 0;
    std::uint8_t folder = 0, hasId = 0, state = 0, removable = 0, optical = 0;
    std::uint64_t id = 0;
    if (!Take(body, pos, folder) || !Take(body, pos, hasId) || !Take(body, pos, id)
        || !Take(body, pos, facts.space.totalBytes) || !Take(body, pos, facts.space.freeBytes)
        || !Take(body, pos, facts.space.clusterSize) || !Take(body, pos, state)
        || !Take(body, pos, removable) || !Take(body, pos, optical) || state > 2)
        return std::nullopt;
    facts.folder = folder != 0;
    if (hasId != 0)
        facts.reachedMountId = id;
    facts.label.state = static_cast<VolumeLabelAnswer::State>(state);
    facts.label.label = body.substr(pos);
    facts.removable = removable != 0;
    facts.optical = optical != 0;
    return facts;
}

bool WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

VolumeFacts Ask(MachineSource& source, const MountEntry& mount)
{
    VolumeFacts facts;
    facts.folder = source.IsFolderMount(mount);
    facts.reachedMountId = source.MountIdAt(mount);
    if (facts.folder) {
        facts.space = source.QuerySpace(mount);
        facts.label = source.QueryLabel(mount);
        facts.removable = source.IsRemovableDevice(mount);
        facts.optical = source.IsOpticalDevice(mount);
    }
    return facts;
}

// The grandchild keeps nothing of the program's files but its end of the
// pipe, which it moves to descriptor 3: a caller that reads the program's
// output until its end (a script's pipe) must not wait for a grandchild that
// is stuck in the kernel. Its standard streams go to /dev/null.
int LetGoOfTheProgramsFiles(int fd)
{
    const int keep = ::fcntl(fd, F_DUPFD, 3);
    if (keep < 0)
        return fd;
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0)
        for (int stream = 0; stream <= 2; ++stream)
            ::dup2(null, stream);
    if (keep != 3)
        ::dup2(keep, 3);
    if (::close_range(4, ~0U, 0) != 0)
        for (long other = 4, end = ::sysconf(_SC_OPEN_MAX); other < end; ++other)
            ::close(static_cast<int>(other));
    return 3;
}

// The grandchild: asks every volume in a thread of its own and sends each
// answer as soon as it has it. It ends by itself a little after the program
// stopped waiting, should the program not be there to end it.
[[noreturn]] void RunQueries(MachineSource& source, const std::vector<MountEntry>& mounts, int fd,
                             std::chrono::milliseconds timeout)
{
    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGALRM);
    sigaddset(&wanted, SIGPIPE);
    ::pthread_sigmask(SIG_UNBLOCK, &wanted, nullptr);
    ::signal(SIGALRM, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    ::alarm(static_cast<unsigned>(timeout.count() / 1000 + 2));
    fd = LetGoOfTheProgramsFiles(fd);

    std::string pid;
    Put(pid, static_cast<std::int32_t>(::getpid()));
    WriteAll(fd, Record(PidRecord, pid));

    std::mutex sending;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        try {
            threads.emplace_back([&, i] {
                std::string record;
                try {
                    record = Record(static_cast<std::uint32_t>(i), Encode(Ask(source, mounts[i])));
                } catch (...) {
                    return; // a volume whose queries fail gives no answer
                }
                const std::lock_guard lock(sending);
                WriteAll(fd, record);
            });
        } catch (const std::system_error&) {
            // No thread for this volume: it stays unanswered.
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    ::_exit(0);
}

// Reads the records that arrive until the grandchild has sent all (end of
// file) or `deadline` has passed. Returns whether it saw the end.
bool ReadRecords(int fd, std::chrono::steady_clock::time_point deadline, std::string& received)
{
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd poller{fd, POLLIN, 0};
        const int ready = ::poll(&poller, 1, static_cast<int>(left.count()) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue; // the deadline is tested above
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        received.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::vector<std::optional<VolumeFacts>> QueryVolumes(MachineSource& source,
                                                     const std::vector<MountEntry>& mounts,
                                                     std::chrono::milliseconds timeout)
{
    std::vector<std::optional<VolumeFacts>> answers(mounts.size());
    if (mounts.empty())
        return answers;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return answers;
    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return answers;
    }
    if (middle == 0) {
        ::close(fds[0]);
        if (::fork() == 0)
            RunQueries(source, mounts, fds[1], timeout);
        ::_exit(0);
    }
    ::close(fds[1]);
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }

    std::string received;
    const bool complete = ReadRecords(fds[0], deadline, received);
    ::close(fds[0]);

    std::size_t pos = 0;
    std::uint32_t length = 0;
    std::int32_t worker = 0;
    while (Take(received, pos, length) && received.size() - pos >= length && length >= 4) {
        std::size_t inner = pos;
        std::uint32_t index = 0;
        Take(received, inner, index);
        const std::string body = received.substr(inner, length - sizeof index);
        pos += length;
        if (index == PidRecord) {
            std::size_t at = 0;
            Take(body, at, worker);
        } else if (index < answers.size()) {
            answers[index] = Decode(body);
        }
    }
    // The grandchild still holds its end of the pipe, so it has not ended
    // and its process id is still its own: end it.
    if (!complete && worker > 0)
        ::kill(worker, SIGKILL);
    return answers;
}

}  // namespace volmar
