// The relay of a child's output through its supervising parent (see
// child_process.h): the child writes to a pipe of its own, and the parent
// passes what arrives on to the caller's descriptor.
#pragma once

#include <poll.h>

namespace volmar {

// What the child writes to a pipe or socket of the caller goes through the
// parent: the child writes to a pipe of its own and the parent passes it on.
// Then only the parent holds the caller's end, and a reader at the other end
// sees the end of the output when the parent ends, even while a stuck thread
// keeps the child, and its copy of the descriptor, alive.
struct Relay {
    int From = -1;      // the read end of the child's pipe; -1 when done
    int To = -1;        // the caller's descriptor (1 or 2)
    bool Ready = false; // From had data that To could not take yet

    // Passes on what can be passed without waiting. Closes From once it is
    // at its end or To cannot take any more (the reader went away: the
    // child's next write then fails as it would have without the parent).
    void Pass();
    void Close();
    // What the parent's poll waits for: From's data, or room in To.
    [[nodiscard]] struct pollfd Watch() const;

private:
    // Where splice cannot reach the caller's descriptor (some sockets), the
    // bytes are copied.
    void CopyOnce();
};

// Whether `fd` is a pipe or a socket, whose reader waits for its end.
[[nodiscard]] bool IsPipeOrSocket(int fd);

}  // namespace volmar
