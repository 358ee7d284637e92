// How the program ends when its window system's connection is gone: every
// thread that talks to the server finds out, and each may come here; one line
// is printed, by the first, and the status is 1. Shared by the Linux window systems.
#pragma once

#include <string>

namespace platform::posix {

// Prints `message` as the program's line and ends the process with status 1,
// without running static destructors (they would talk to a dead server). A
// thread that comes here after the first waits for that end.
[[noreturn]] void endForLostConnection(const std::string& message);

} // namespace platform::posix
