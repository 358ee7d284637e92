// What the platform layer's other parts need to know of a realized window.
#pragma once

#include "PrimaryMonitor.h"

#include <Producer/RenderSurface.h>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <string>

namespace Producer {

struct RenderSurface::Native {
    std::string displayName;
    Display* display = nullptr;
    int screen = 0;
    Window window = 0;
    Colormap colormap = 0;
    GLXContext context = nullptr;
    Atom wmProtocols = 0;
    Atom wmDeleteWindow = 0;
    // Sent to the window to hand the window manager's close request, which only
    // the window's creator receives, to the keyboard thread's connection.
    Atom closeRequest = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    // RandR's first event number; -1 when the server has no RandR.
    int randrEventBase = -1;
    platform::x11::RandrVersion randr;
    // Where the window was last put: the primary monitor as it was then.
    platform::x11::Placement placement;
    // Borderless: the window manager is asked to keep the window fullscreen.
    bool fullscreen = false;
    Atom netWmFullscreenMonitors = 0;
};

// Name of the atom behind Native::closeRequest.
inline constexpr const char* closeRequestAtomName = "_SWAPMETER_CLOSE_REQUEST";

} // namespace Producer
