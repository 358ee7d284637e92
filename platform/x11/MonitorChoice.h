// Which monitor the window covers, among those the X server lists, and where
// that is on the screen. Pure, so it needs no display.
#pragma once

#include <vector>

namespace platform::x11 {

// A rectangle of the X screen, in pixels from its top-left corner.
struct Area {
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
};

inline bool operator==(const Area& a, const Area& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline bool operator!=(const Area& a, const Area& b) { return !(a == b); }

struct Point {
    long x = 0, y = 0;
};

struct Monitor {
    Area area;
    bool primary = false;
};

// The monitor marked primary. When none is, the one whose top-left corner is
// the screen's origin, where desktops put their panel and their first
// monitor, and failing that the first listed. Monitors of no size are
// skipped. -1 when there is none.
int choosePrimaryMonitor(const std::vector<Monitor>& monitors);

// Whether the monitors of some size, together, reach every edge of `screen`,
// as a layout the server has brought up to date with the screen's size does.
bool reachScreenEdges(const std::vector<Monitor>& monitors, const Area& screen);

// Where a window manager gives each monitor desktops of its own, their
// viewports begin at that monitor's corner (i3's workspaces do), and a window
// shows on a monitor only on one of them. The desktop to move a window onto so
// that it shows on the monitor whose corner is `corner`: the current desktop
// if it begins there, else the first that does. -1 when the window's own
// desktop begins there already, when it is unknown or on every desktop
// (0xFFFFFFFF), or when no desktop begins there; also when every desktop
// begins at the same place, as desktops that span the screen do.
long chooseDesktopOn(const std::vector<Point>& viewports, long windowDesktop, long currentDesktop, Point corner);

// The Xinerama index a fullscreen request names (_NET_WM_FULLSCREEN_MONITORS)
// for the monitor of `index` among `count`, after `misplaced` requests that the
// window manager honoured on another monitor than the one named: the monitor's
// own index first, then each next one around. HACK: a window manager may number
// the monitors otherwise than the server does (icewm 3.7 keeps the order it read
// at its start when only the primary changes since), and keeps the monitors
// last named however fullscreen is asked for again. -1: name none (the index is
// not known, or every index was tried).
int chooseFullscreenIndex(int index, int count, int misplaced);

// Where a window is moved before it asks to be fullscreen over `monitor`: a
// pixel narrower and shorter than it, at its corner. HACK: a window manager
// may take a request for exactly a monitor's rectangle for "fullscreen where
// the window is" (pekwm's FullscreenDetect) and answer it there, not with a
// move; fullscreen then gives the window the monitor's size.
Area approachFullscreen(const Area& monitor);

// How a window that the window manager made fullscreen at `window` lies over
// the `monitor` it was asked for. Beyond: it holds the monitor and more, as
// under window managers that know only the whole X screen (blackbox 0.70,
// ctwm 4.0). Within: the monitor holds it, as under one that keeps a
// monitor's size from before a change (wmaker 0.95). Elsewhere: neither,
// e.g. on another monitor.
enum class FullscreenFit { Exact, Beyond, Within, Elsewhere };
FullscreenFit fitFullscreen(const Area& window, const Area& monitor);

} // namespace platform::x11
