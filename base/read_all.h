// Reading a descriptor to its end, as every reader of the program that
// takes a whole input at once does: again after EINTR, and with a bound on
// what it holds.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace volmar {

// Appends what `fd` gives to `text` until its end or a failure of read.
// false, with `text` cleared, once more than `limit` bytes came.
bool ReadAll(int fd, std::string& text, std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace volmar
