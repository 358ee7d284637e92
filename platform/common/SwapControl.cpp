/*
 * Passes an interval on to the window's swap backend; without a window or swap control, _backend
 * stays null and setInterval() does nothing.
 */
#include <platform/SwapControl.h>

#include "WindowBackend.h"

namespace platform {

SwapControl::SwapControl(const Producer::RenderSurface& surface) : _surface(&surface)
{
    if (const WindowBackend* window = surface.backend())
        _backend = window->openSwapControl(_limitation);
}

SwapControl::~SwapControl() = default;

void SwapControl::setInterval(int interval) const
{
    if (_backend)
        _backend->setInterval(interval);
}

} // namespace platform
