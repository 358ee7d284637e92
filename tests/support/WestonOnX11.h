// weston's X11 backend in a private Xvfb: its one output a window at the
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
    // Where weston draws its pointer, the host's put there: over the X
    // server's windows, which set a cursor, at the top-left corner; else at
    // the bottom-right one, its sprite off the output but for a dim pixel or
    // two, since weston 14 draws it over a client that set no cursor (the
    // program sets none; weston 10 hid it there).
    enum class Pointer { topLeft, bottomRight };

    // Throws CompositorUnavailable when weston cannot start here.
    WestonOnX11(int width, int height, bool xwayland = false, Pointer pointer = Pointer::bottomRight);
    ~WestonOnX11() override;

    // The Xvfb whose window shows weston's output at its top-left corner, and
    // weston's pointer where the host's stays.
    const std::string& hostDisplayName() const { return _host.displayName(); }
    // Where the output is on the host.
    Rectangle output() const { return {0, 0, _width, _height}; }

private:
    XvfbServer _host;
    int _width, _height;
};

} // namespace testsupport
