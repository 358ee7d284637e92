// The window systems of the Linux build: Wayland when WAYLAND_DISPLAY is set
// and its compositor answers, X11 otherwise (so `WAYLAND_DISPLAY= swapmeter`
// runs through XWayland); when WAYLAND_DISPLAY is set and neither can be
// opened, the line names both. Above both backends, which know nothing of it.
#include "EglWindow.h"
#include "GlxWindow.h"
#include "ProcessLimits.h"
#include "Watchdog.h"

#include <cstdlib>

namespace platform {

std::unique_ptr<WindowBackend> realizeWindow(bool border, std::string& error)
{
    posix::fitRasterizerToAddressSpace();
    std::string waylandError;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) {
        auto window = std::make_unique<wayland::EglWindow>();
        if (window->connect(waylandError)) {
            if (!window->realize(border, error))
                return nullptr;
            return window;
        }
        posix::Watchdog::precede(waylandError);
    }
    std::unique_ptr<WindowBackend> window = realized<x11::GlxWindow>(border, error);
    if (!window && !waylandError.empty())
        error = waylandError + "; " + error;
    return window;
}

} // namespace platform
