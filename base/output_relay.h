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

// Sets up the relays of standard output (0) and error (1) where they are a
// pipe or socket: `childEnds` gets the write end the child is to write to,
// -1 where there is no relay.
void MakeRelays(Relay (&relays)[2], int (&childEnds)[2]);
// The child's side: its standard output and error become the write ends of
// the relays there are; the read ends are the parent's.
void WriteThroughRelays(Relay (&relays)[2], const int (&childEnds)[2]);

// Standard input, output and error are kept taken (at the program's start,
// before any other descriptor is made): where the caller closed one, a
// descriptor of /dev/null opened the other way stands in for it, so that no
// pipe or file of the program gets its number (and the report written to
// standard output a pipe of its own) and a read or write on it fails as it
// would on the closed one.
void KeepStandardDescriptors();

}  // namespace volmar
