// Where the primary monitor is, as the X server tells it through RandR: its
// monitor list (RandR 1.5), else its CRTCs and primary output (1.3), else,
// without RandR or with nothing lit, the whole screen.
#pragma once

#include "MonitorChoice.h"

#include <X11/Xlib.h>

#include <vector>

namespace platform::x11 {

struct RandrVersion {
    int major = 0, minor = 0; // 0.0: the server has no RandR
    bool atLeast(int wantedMajor, int wantedMinor) const
    {
        return major > wantedMajor || (major == wantedMajor && minor >= wantedMinor);
    }
};

// The server's RandR version, 0.0 without the extension.
RandrVersion queryRandrVersion(Display* display);

// The active monitors, in the server's order, which is also the order its
// Xinerama emulation numbers them in (RandR 1.5).
std::vector<Monitor> listRandrMonitors(Display* display, Window root);

// Every CRTC that shows something, as a monitor, primary if it drives the
// primary output (RandR 1.3).
std::vector<Monitor> listRandrCrtcs(Display* display, Window root);

struct Placement {
    Area area;
    // The monitor's Xinerama index, which window managers' fullscreen
    // requests name monitors by; -1 when not known.
    int xineramaIndex = -1;
    // How many monitors that numbering has; 0 when the index is not known.
    int monitorCount = 0;
};

// The primary monitor of the display's `screen` (see choosePrimaryMonitor).
Placement placeOnPrimaryMonitor(Display* display, int screen, RandrVersion randr);

} // namespace platform::x11
