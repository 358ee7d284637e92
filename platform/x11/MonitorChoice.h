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

} // namespace platform::x11
