/*
 * Pure decisions on monitor, desktop and window geometry, made from the values passed in without
 * calling the X server. The functions share no state and can be called in any order. Those that
 * choose an index or desktop return -1 when there is nothing to choose, so callers must test for
 * it before indexing.
 */
#include "MonitorChoice.h"

#include <algorithm>

namespace platform::x11 {

// A monitor flagged primary wins at once; otherwise the first at 0,0, then the first in the list.
// Those with no area are skipped, even if flagged, and -1 means none is left.
int choosePrimaryMonitor(const std::vector<Monitor>& monitors)
{
    int atOrigin = -1, first = -1;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const Monitor& m = monitors[i];
        if (m.area.width == 0 || m.area.height == 0)
            continue;
        if (m.primary)
            return static_cast<int>(i);
        if (atOrigin < 0 && m.area.x == 0 && m.area.y == 0)
            atOrigin = static_cast<int>(i);
        if (first < 0)
            first = static_cast<int>(i);
    }
    return atOrigin >= 0 ? atOrigin : first;
}

// Compares the monitors' bounding box with the screen, so gaps between monitors go unnoticed: 1920
// wide at x 0 and at x 3840 still reach both sides of a 5760 screen.
bool reachScreenEdges(const std::vector<Monitor>& monitors, const Area& screen)
{
    bool any = false;
    long left = 0, top = 0, right = 0, bottom = 0;
    for (const Monitor& m : monitors) {
        if (m.area.width == 0 || m.area.height == 0)
            continue;
        // Summed as long: x -1920 with width 1920 ends at 0.
        const long mRight = m.area.x + static_cast<long>(m.area.width);
        const long mBottom = m.area.y + static_cast<long>(m.area.height);
        left = any ? std::min(left, static_cast<long>(m.area.x)) : m.area.x;
        top = any ? std::min(top, static_cast<long>(m.area.y)) : m.area.y;
        right = any ? std::max(right, mRight) : mRight;
        bottom = any ? std::max(bottom, mBottom) : mBottom;
        any = true;
    }
    return any && left == screen.x && top == screen.y && right == screen.x + static_cast<long>(screen.width) &&
           bottom == screen.y + static_cast<long>(screen.height);
}

long chooseDesktopOn(const std::vector<Point>& viewports, long windowDesktop, long currentDesktop, Point corner)
{
    const auto count = static_cast<long>(viewports.size());
    const auto at = [&](long desktop) {
        return desktop >= 0 && desktop < count && viewports[static_cast<std::size_t>(desktop)].x == corner.x &&
               viewports[static_cast<std::size_t>(desktop)].y == corner.y;
    };
    const bool allAlike = std::all_of(viewports.begin(), viewports.end(), [&](const Point& p) {
        return p.x == viewports.front().x && p.y == viewports.front().y;
    });
    // With identical viewports, or an empty list, no desktop is a better choice; a window already
    // on a matching desktop stays there.
    if (allAlike || windowDesktop < 0 || windowDesktop >= count || at(windowDesktop))
        return -1;
    if (at(currentDesktop))
        return currentDesktop;
    for (long desktop = 0; desktop < count; ++desktop)
        if (at(desktop))
            return desktop;
    return -1;
}

// Steps on from index by misplaced, wrapping round: 2 and 2 of 3 give 1. The range checks also
// reject a count of 0 before the modulo.
int chooseFullscreenIndex(int index, int count, int misplaced)
{
    if (index < 0 || index >= count || misplaced < 0 || misplaced >= count)
        return -1;
    return (index + misplaced) % count;
}

// Keeps the corner and takes one pixel off each dimension above 1: 1920x1080 becomes 1919x1079,
// which fitFullscreen rates Within.
Area approachFullscreen(const Area& monitor)
{
    Area area = monitor;
    // A window of no size is refused by the server.
    area.width = monitor.width > 1 ? monitor.width - 1 : monitor.width;
    area.height = monitor.height > 1 ? monitor.height - 1 : monitor.height;
    return area;
}

FullscreenFit fitFullscreen(const Area& window, const Area& monitor)
{
    const auto holds = [](const Area& outer, const Area& inner) {
        return outer.x <= inner.x && outer.y <= inner.y &&
               outer.x + static_cast<long>(outer.width) >= inner.x + static_cast<long>(inner.width) &&
               outer.y + static_cast<long>(outer.height) >= inner.y + static_cast<long>(inner.height);
    };
    if (window == monitor)
        return FullscreenFit::Exact;
    // Tested after equality, so equal areas are Exact even when empty.
    if (window.width == 0 || window.height == 0 || monitor.width == 0 || monitor.height == 0)
        return FullscreenFit::Elsewhere;
    if (holds(window, monitor))
        return FullscreenFit::Beyond;
    if (holds(monitor, window))
        return FullscreenFit::Within;
    return FullscreenFit::Elsewhere;
}

} // namespace platform::x11
