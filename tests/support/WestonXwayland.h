// weston 10 with XWayland in a private Xvfb (its X11 backend draws the one
// output into a window there): the X11 side of a Wayland session, where X
// clients' windows are placed by weston's own X window manager.
#pragma once

#include "Process.h"
#include "XvfbServer.h"

#include <chrono>
#include <memory>
#include <string>

namespace testsupport {

class WestonXwayland {
public:
    // Why it cannot run here (not installed), or empty.
    static std::string unavailableReason();

    // An output of width x height; throws when weston does not come up.
    WestonXwayland(int width, int height);
    ~WestonXwayland();
    WestonXwayland(const WestonXwayland&) = delete;
    WestonXwayland& operator=(const WestonXwayland&) = delete;

    // XWayland's display, for X clients; weston starts XWayland for the first.
    const std::string& displayName() const { return _displayName; }
    // The Xvfb whose window shows weston's output at its top-left corner, and
    // weston's pointer at the output's top-left corner, where the host's stays.
    const std::string& hostDisplayName() const { return _host.displayName(); }
    Process& process() { return *_weston; }

private:
    void removeRuntimeDirectory();

    XvfbServer _host;
    std::string _runtimeDirectory;
    std::unique_ptr<Process> _weston;
    std::string _displayName;
};

} // namespace testsupport
