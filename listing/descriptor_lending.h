// Lending and returning directory descriptors when the process has none left
// (a tree deeper than the limit of open files, or another part of the program
// holding them all). Both listers open a directory through OpenLending(): a
// failure for want of descriptors makes the caller's lender give one up (the
// reader in the caller's thread lends its parent's, the read-ahead one of
// the spares it keeps) and the open is tried again. A lent directory
// descriptor is given back with TakeBack(), which reopens it through ".." of
// the child it was lent for and checks that it is the same directory
// (SameDirectory).
#pragma once

#include <sys/types.h>
#include <cerrno>

#include "listing/listing_rules.h"

namespace volmar::listing {

// Whether `error` says that the process or the system has no descriptor left.
[[nodiscard]] inline bool OutOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

// Calls `open` (a descriptor, or -1 with errno set) and, for as long as it
// fails for want of descriptors and `lend` could give one up (returns
// true), calls it again. On failure errno is that of the last open.
template <typename Open, typename Lend>
[[nodiscard]] int OpenLending(Open open, Lend lend)
{
    int fd = open();
    while (fd < 0 && OutOfDescriptors(errno)) {
        const int error = errno;
        if (!lend()) {
            errno = error;
            break;
        }
        fd = open();
    }
    return fd;
}

// What is needed to give a lent directory descriptor back: the directory's
// identity and the position its listing had reached.
struct LentDirectory {
    Identity Id;
    off_t Offset = 0;
};

// Closes the directory descriptor `fd` after noting in `lent` what TakeBack()
// needs; false (and `fd` left open) when it cannot be told again.
[[nodiscard]] bool Lend(int fd, LentDirectory& lent);

// Opens again the directory lent as `lent`, through ".." of its child
// `childFd`, at the position its listing had reached; -1 when ".." is no
// longer that directory (it was moved meanwhile) or cannot be opened.
[[nodiscard]] int TakeBack(int childFd, const LentDirectory& lent);

}  // namespace volmar::listing
