/*
 * Passes a child's output on through pipes that the parent drains with splice, or by copying where
 * splice refuses. MakeRelays comes first, before the child exists, so that both sides hold the
 * pipes; the child then calls WriteThroughRelays, while the parent polls what Watch returns and
 * calls Pass. Ready carries the choice of descriptor from Pass to the next Watch.
 */
#include "base/output_relay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstddef>
#include <string_view>

#include "base/write_all.h"

namespace volmar {

void Relay::Pass()
{
    while (From >= 0) {
        const ssize_t n = ::splice(From, nullptr, To, nullptr, 1 << 16, SPLICE_F_NONBLOCK | SPLICE_F_MOVE);
        if (n > 0) {
            Ready = false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // Either the child has nothing more yet or the caller's end is
            // full; which one, the next poll tells.
            struct pollfd out {To, POLLOUT, 0};
            // Zero from poll means To has no room. Waiting on From would then return at once, over
            // and over, while its data sits unread.
            Ready = ::poll(&out, 1, 0) == 0;
            return;
        }
        if (n < 0 && errno == EINVAL) {
            CopyOnce();
            continue;
        }
        Close(); // end of the child's output, or the reader is gone
        return;
    }
}

void Relay::CopyOnce()
{
    char buffer[1 << 14];
    const ssize_t n = ::read(From, buffer, sizeof buffer);
    if (n <= 0) {
        if (n == 0 || errno != EAGAIN)
            Close();
        return;
    }
    if (WriteAll(To, std::string_view(buffer, static_cast<std::size_t>(n))) != 0)
        Close();
}

void Relay::Close()
{
    if (From >= 0)
        ::close(From);
    From = -1;
    Ready = false;
}

struct pollfd Relay::Watch() const
{
    // poll skips an entry with a negative descriptor, so a finished relay can keep its slot.
    if (From < 0)
        return {-1, 0, 0};
    return Ready ? pollfd{To, POLLOUT, 0} : pollfd{From, POLLIN, 0};
}

bool IsPipeOrSocket(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

void MakeRelays(Relay (&relays)[2], int (&childEnds)[2])
{
    for (int i = 0; i < 2; ++i) {
        childEnds[i] = -1;
        int ends[2];
        const int to = i == 0 ? STDOUT_FILENO : STDERR_FILENO;
        if (IsPipeOrSocket(to) && ::pipe2(ends, O_CLOEXEC) == 0) {
            relays[i].From = ends[0];
            relays[i].To = to;
            childEnds[i] = ends[1];
        }
    }
}

void WriteThroughRelays(Relay (&relays)[2], const int (&childEnds)[2])
{
    for (int i = 0; i < 2; ++i) {
        if (childEnds[i] < 0)
            continue;
        ::dup2(childEnds[i], relays[i].To); // dup2 clears close-on-exec on the copy
        // A read end left open in the child would keep its own writes from failing after the
        // parent closed its end.
        relays[i].Close();
    }
}

void KeepStandardDescriptors()
{
    // Ascending order matters: open gives the lowest free number, so 0 must be taken before 1 is
    // tried.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int stand = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (stand >= 0 && stand != fd) { // cannot be: the lowest free number is fd
            ::dup2(stand, fd);
            ::close(stand);
        }
    }
}

}  // namespace volmar
