// `volmar-report --compare ALT [NEU]`: reads both sides (saved scans,
// directories or drives) and prints where the space went.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace volmar {

// The whole of the option; exit code 0, or 2 with one German line on `err`
// when a side cannot be read.
int RunCompare(const std::string& oldTarget, const std::optional<std::string>& newTarget, int top,
               std::ostream& out, std::ostream& err);

}  // namespace volmar
