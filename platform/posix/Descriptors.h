// Tells a failure caused by this process running out of file descriptors
// (ulimit -n) from others, so a message can name the real cause. Shared by the
// Linux window systems.
#pragma once

#include <string>

namespace platform::posix {

// "no file descriptor left (this process may open N)" when no file can be
// opened now; empty otherwise.
std::string descriptorShortage();

} // namespace platform::posix
