/*
 * Swaps an open directory descriptor for its identity and read position, then rebuilds it through
 * a child's ".." so the listing can go on from there.
 */
#include "listing/descriptor_lending.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace volmar::listing {

bool Lend(int fd, LentDirectory& lent)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return false;
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    if (offset < 0)
        return false;
    // Filled only after both queries succeeded, so a failure leaves `lent` untouched.
    lent.Id = Identity{st.st_dev, st.st_ino, true, KeepsInodeNumbers(fd)};
    lent.Offset = offset;
    ::close(fd);
    return true;
}

int TakeBack(int childFd, const LentDirectory& lent)
{
    if (childFd < 0)
        return -1;
    const int fd = ::openat(childFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    // With the lent InodeKept on both sides, inodes count only where the file system keeps them,
    // otherwise the device alone decides. Offset 0 needs no seek.
    if (::fstat(fd, &st) != 0 || !SameDirectory(lent.Id, Identity{st.st_dev, st.st_ino, true, lent.Id.InodeKept})
        || (lent.Offset > 0 && ::lseek(fd, lent.Offset, SEEK_SET) < 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace volmar::listing
