/*
 * Hands the swap interval to the window's backend and prints a line when the driver refuses it or
 * keeps another. The driver is told on every call, but its answer is compared only when the
 * interval asked for changes. Without a backend, setting an interval does nothing.
 */
#include <platform/SwapControl.h>

#include "WindowBackend.h"

#include <platform/Console.h>

namespace platform {

SwapControl::SwapControl(const Producer::RenderSurface& surface) : _surface(&surface)
{
    if (const WindowBackend* window = surface.backend())
        _backend = window->openSwapControl(_limitation);
}

SwapControl::~SwapControl() = default;

void SwapControl::setInterval(int interval)
{
    if (!_backend)
        return;
    const bool accepted = _backend->setInterval(interval);
    if (interval == _asked)
        return;
    _asked = interval;
    const int kept = _backend->keptInterval();
    const std::string line = intervalMismatch(interval, !accepted, kept, *_backend);
    // The key leaves out the interval asked for: if the driver keeps 0 after 1 and then 2 are
    // asked, only the first is reported.
    if (!line.empty() && _said.insert({!accepted, kept}).second)
        printMessage(line);
}

std::string intervalMismatch(int asked, bool refused, int kept, const SwapBackend& backend)
{
    const std::string cause = backend.overrideCause();
    const std::string shown = "; the rate shown is the driver's, not that of the interval asked for";
    if (refused) {
        std::string line = "the driver refused swap interval " + std::to_string(asked) + " (" +
                           backend.setterName() + " failed)";
        if (kept >= 0)
            line += " and keeps " + std::to_string(kept) + " (" + backend.readBackName() + ")";
        return line + ": " + cause + shown;
    }
    // An unknown interval (-1) is no proof of a mismatch, so it gives no line; asked 2 and kept 1
    // does.
    if (kept < 0 || kept == asked)
        return {};
    return "the driver keeps swap interval " + std::to_string(kept) + ", not " + std::to_string(asked) +
           " as asked (" + backend.readBackName() + " reads " + std::to_string(kept) + " after " +
           backend.setterName() + "): " + cause + shown;
}

} // namespace platform
