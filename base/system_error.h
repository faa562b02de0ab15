// The one table that turns an errno value into the German words the program
// shows for it: every message about a folder that could not be read, a file
// that could not be written or a drive that did not answer takes its reason
// from here, so the window, the report and the export say the same thing.
#pragma once

#include <string>

namespace volmar {

// The reason for `error` (an errno value) as a short German phrase that fits
// after "nicht lesbar: " or "nicht geschrieben: ". Values a user meets have
// words of their own; any other is "Systemfehler N".
[[nodiscard]] std::string SystemErrorText(int error);

}  // namespace volmar
