// openbox on the private display, for what only a real window manager does:
// reparenting, decorating, relaying close requests.
#pragma once

#include "X11WindowManager.h"
#include "XProperties.h"

#include <string>

class Openbox : public testsupport::X11WindowManager {
public:
    explicit Openbox(const std::string& displayName)
        : X11WindowManager("openbox", displayName)
    {
    }

    // Taken in, and framed: _NET_FRAME_EXTENTS follows once the frame is built.
    bool waitUntilManaged(Display* display, Window window, std::chrono::nanoseconds timeout) override
    {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
        return X11WindowManager::waitUntilManaged(display, window, timeout) &&
               waitFor(display, deadline,
                       [&] { return readLongProperty(display, window, "_NET_FRAME_EXTENTS").has_value(); });
    }
};
