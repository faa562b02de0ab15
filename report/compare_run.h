// `volmar-report --compare ALT [NEU]`: reads both sides (saved scans,
// directories or drives) and prints where the space went.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "drives/saturating.h"
#include "saved/tree_compare.h"

namespace volmar {

// How the comparison is listed: how many branches, in which form, and the
// least byte change a listed branch has.
struct CompareListing {
    int Top = DefaultCompareTop;
    CompareFormat Format = CompareFormat::Text;
    ByteSum MinChange;
};

// The whole of the option. Exit code 0; 1 when a directory of either side
// could not be read whole (each named in a line of its own on `err`, the
// comparison made of what was read, as --tree does); 2 with one German line
// on `err` when a side cannot be read at all.
int RunCompare(const std::string& oldTarget, const std::optional<std::string>& newTarget,
               const CompareListing& listing, std::ostream& out, std::ostream& err);

}  // namespace volmar
