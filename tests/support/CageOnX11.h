// cage, the kiosk compositor (wlroots), on its X11 backend in a private Xvfb:
// it shows the newest toplevel fullscreen on its one output, a window at the
// host's top-left corner, and its seat's keyboard is the host's, so that keys
// sent to the host through XTEST reach the program. Headless its seat would
// have no keyboard, and it offers no virtual-keyboard protocol to type with.
// It runs one application of its own and ends with it (here one that waits),
// has no way to send a window a close request, and refuses to run as root:
// under root it runs as nobody.
#pragma once

#include "WaylandCompositor.h"
#include "XvfbServer.h"

#include <string>

namespace testsupport {

class CageOnX11 : public WaylandCompositor {
public:
    // Throws CompositorUnavailable when cage cannot start here.
    CageOnX11(int width, int height);
    ~CageOnX11() override;

    // The Xvfb whose window shows cage's output, the pointer over it.
    const std::string& hostDisplayName() const { return _host.displayName(); }

private:
    XvfbServer _host;
};

} // namespace testsupport
