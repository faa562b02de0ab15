// Whether the window system that the toolkit is about to use can be reached,
// asked before the toolkit starts: Qt ends a program that finds no display
// with an English message and an abort (exit code 134), while VOLMAR owes
// its user one German line and exit code 1. Needs no Qt; the connection is
// tried through the window systems' own client libraries, loaded only for
// the question.
#pragma once

#include <optional>
#include <string>

namespace volmar {

// The reason, as one German line without the program's name, why the
// display that the toolkit would connect to cannot be reached; nothing when
// it can, and nothing when the toolkit is asked for a platform that needs no
// display (offscreen, vnc, ...) or whose reach this check cannot tell. Reads
// the toolkit's own options "-platform" and "-display" from the arguments
// and QT_QPA_PLATFORM, XDG_SESSION_TYPE, DISPLAY and WAYLAND_DISPLAY from
// the environment.
//
// An X server without other clients resets itself when its last client
// leaves and refuses connections meanwhile, so a connection that answered is
// kept open until CloseDisplayCheck(), to be called once the toolkit has
// connected.
[[nodiscard]] std::optional<std::string> UnreachableDisplay(int argc, char** argv);

// Closes the connection UnreachableDisplay() kept open; nothing when it kept
// none.
void CloseDisplayCheck();

}  // namespace volmar
