// The window system of the Windows build: Win32 with WGL.
#include "WglWindow.h"

namespace platform {

std::unique_ptr<WindowBackend> realizeWindow(bool border, std::string& error)
{
    return realized<win32::WglWindow>(border, error);
}

} // namespace platform
