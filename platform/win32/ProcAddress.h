// Functions looked up at run time (GetProcAddress, wglGetProcAddress) as the
// type they really have. Needs <windows.h>.
#pragma once

#include <windows.h>

namespace platform::win32 {

// Through void (*)(), the one function type GCC lets any other be cast from
// and to without -Wcast-function-type.
template <class Function>
Function procAddress(FARPROC address)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

} // namespace platform::win32
