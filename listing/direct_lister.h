// The lister that reads in the caller's thread, one buffer of directory
// records at a time (tree/lister_factory.h says what every lister of this
// machine does). The read-ahead falls back on it where it cannot start a
// worker or has too few descriptors to spare.
#pragma once

#include <memory>

#include "listing/lister_factory.h"

namespace volmar {

[[nodiscard]] std::unique_ptr<DirectoryLister> MakeDirectLister(const ListerOptions& options);

}  // namespace volmar
