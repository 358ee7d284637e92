// Whether a borderless window covers a screen whose size changed, as the tests
// see it: the screen's size, the window's, and where the turning line's rows
// are (the view is centred, so a viewport left at an earlier size moves it).
// Needs only XClient.h and Xlib.
#pragma once

#include "XClient.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace testsupport {

struct ScreenSize {
    int width, height;
};

struct ScreenSeen {
    ScreenSize screen{0, 0};
    ScreenSize window{0, 0};
    int litTop = -1, litBottom = -1; // rows of the line, -1: nothing lit
    std::string describe() const
    {
        std::ostringstream out;
        out << "screen " << screen.width << "x" << screen.height << ", window " << window.width << "x"
            << window.height << ", line rows " << litTop << ".." << litBottom;
        return out.str();
    }
};

inline ScreenSeen lookAtScreen(XClient& client, unsigned long window)
{
    ScreenSeen seen;
    Display* display = client.display();
    XWindowAttributes root;
    XGetWindowAttributes(display, DefaultRootWindow(display), &root);
    seen.screen = {root.width, root.height};
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes))
        seen.window = {attributes.width, attributes.height};
    const Image shot = client.screenshot();
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.at(x, y) != 0) {
                seen.litTop = seen.litTop < 0 ? y : seen.litTop;
                seen.litBottom = y;
                break;
            }
    return seen;
}

// The window is the screen's size, and the line (z from -1 to 1 about the
// view's middle) is centred on the screen's middle row.
inline bool followsScreen(const ScreenSeen& seen, const ScreenSize& size)
{
    const double middle = (size.height - 1) / 2.0;
    return seen.screen.width == size.width && seen.screen.height == size.height &&
           seen.window.width == size.width && seen.window.height == size.height && seen.litTop >= 0 &&
           std::abs((seen.litTop + seen.litBottom) / 2.0 - middle) <= 2.0;
}

// Looks until the window follows a screen of `size` or the time is up; what it saw last.
inline ScreenSeen waitUntilFollowed(XClient& client, unsigned long window, const ScreenSize& size,
                                    std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    ScreenSeen seen = lookAtScreen(client, window);
    while (!followsScreen(seen, size) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        seen = lookAtScreen(client, window);
    }
    return seen;
}

} // namespace testsupport
