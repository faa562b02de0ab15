// Writing a whole buffer to a file descriptor. write() may take fewer bytes
// than it was given (a pipe, a socket, a signal), so every writer of the
// program that talks to a descriptor goes through this one loop.
#pragma once

#include <string_view>

namespace volmar {

// Writes every byte of `data` to `fd`, again after EINTR and short writes.
// 0 when all of it was written; otherwise the errno of the failed write, or
// EIO for a write that took nothing.
[[nodiscard]] int WriteAll(int fd, std::string_view data);

}  // namespace volmar
