// weston 10's X11 backend in a private Xvfb: its one output a window at the
// host's top-left corner, and a seat whose keyboard is the host's, so that keys
// sent to the host through XTEST reach the focused Wayland client; with
// XWayland for X clients when asked (WestonXwayland).
#pragma once

#include "WaylandCompositor.h"
#include "XClient.h"
#include "XvfbServer.h"

namespace testsupport {

class WestonOnX11 : public WaylandCompositor {
public:
    // Throws CompositorUnavailable when weston cannot start here.
    WestonOnX11(int width, int height, bool xwayland = false);
    ~WestonOnX11() override;

    // The Xvfb whose window shows weston's output at its top-left corner, and
    // weston's pointer at the output's top-left corner, where the host's stays.
    const std::string& hostDisplayName() const { return _host.displayName(); }
    // Where the output is on the host.
    Rectangle output() const { return {0, 0, _width, _height}; }

private:
    XvfbServer _host;
    int _width, _height;
};

} // namespace testsupport
