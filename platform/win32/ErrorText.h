// Windows error codes (GetLastError) as text for the program's messages.
#pragma once

#include <string>

namespace platform::win32 {

// "error 5: Access is denied", or "error N" when the system has no text for it.
std::string errorText(unsigned long code);

// failure, and ": " with GetLastError()'s text when the failed call set one.
std::string withLastError(const std::string& failure);

// Why a thread could not start: OpenThreads says -1 for any failure of
// _beginthreadex, which sets errno (`crtError`) and, when CreateThread failed,
// the C runtime's _doserrno (`systemError`) to the system's error, whose text
// says more ("error 8: Not enough memory…") than
// errno's. "error N" when neither says anything.
std::string threadStartCause(int error, int crtError, unsigned long systemError);

// withLastError for a window that could not be made; under wine without its
// X11 driver, the X display it could not open, whatever the error code.
std::string withWindowError(const std::string& failure);

} // namespace platform::win32
