// The window system of the Linux build: X11.
#include "GlxWindow.h"

namespace platform {

std::unique_ptr<WindowBackend> realizeWindow(bool border, std::string& error)
{
    return realized<x11::GlxWindow>(border, error);
}

} // namespace platform
