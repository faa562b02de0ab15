/*
 * Keeps writing from where the last write stopped; empty data returns 0 without a call to write.
 */
#include "base/write_all.h"

#include <unistd.h>
#include <cerrno>
#include <cstddef>

namespace volmar {

int WriteAll(int fd, std::string_view data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // Without this, done would stand still and the loop might never end.
        if (n == 0)
            return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace volmar
