// Windows error codes (GetLastError) as text for the program's messages.
#pragma once

#include <string>

namespace platform::win32 {

// "error 5: Access is denied", or "error N" when the system has no text for it.
std::string errorText(unsigned long code);

} // namespace platform::win32
