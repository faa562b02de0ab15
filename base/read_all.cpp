/*
 * Reads in pieces of 64 KiB until read gives nothing more, holding at most one piece beyond the
 * limit.
 */
#include "base/read_all.h"

#include <unistd.h>
#include <cerrno>

namespace volmar {

bool ReadAll(int fd, std::string& text, std::size_t limit)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        text.append(buffer, static_cast<std::size_t>(n));
        // What the caller already had in `text` counts towards the limit.
        if (text.size() > limit) {
            text.clear();
            return false;
        }
    }
}

}  // namespace volmar
