// Tells a failure caused by this process running out of file descriptors
// (ulimit -n) from others, so a message can name the real cause. Shared by the
// Linux window systems.
#pragma once

#include <string>

namespace platform::posix {

// Empty when `needed` more files can be opened now; else why not: "no file
// descriptor left (this process may open N)", or with some left but fewer
// than needed, "only K file descriptors left (this process may open N)".
std::string descriptorShortage(int needed = 1);

} // namespace platform::posix
