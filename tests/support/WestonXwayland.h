// weston 10 with XWayland in a private Xvfb (its X11 backend draws the one
// output into a window there, see WestonOnX11): the X11 side of a Wayland
// session, where X clients' windows are placed by weston's own X window manager.
#pragma once

#include "WestonOnX11.h"

#include <string>

namespace testsupport {

class WestonXwayland : public WestonOnX11 {
public:
    // Why it cannot run here (not installed), or empty.
    static std::string unavailableReason();

    // An output of width x height; throws when weston does not come up.
    WestonXwayland(int width, int height);

    // XWayland's display, for X clients; weston starts XWayland for the first.
    const std::string& displayName() const { return _displayName; }

private:
    std::string _displayName;
};

} // namespace testsupport
