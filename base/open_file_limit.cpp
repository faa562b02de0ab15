/*
 * Raises the soft limit on open descriptors to the hard one, or leaves it on failure.
 */
#include "base/open_file_limit.h"

#include <sys/resource.h>

namespace volmar {

void RaiseOpenFileLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    // An unlimited hard limit yields 1048576.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? rlim_t{1} << 20 : limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace volmar
