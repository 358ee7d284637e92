#include "PrimaryMonitor.h"

#include "Owned.h"

#include <X11/extensions/Xrandr.h>

namespace platform::x11 {

RandrVersion queryRandrVersion(Display* display)
{
    int eventBase = 0, errorBase = 0;
    RandrVersion version;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) ||
        !XRRQueryVersion(display, &version.major, &version.minor))
        return {};
    return version;
}

std::vector<Monitor> listRandrMonitors(Display* display, Window root)
{
    std::vector<Monitor> monitors;
    int count = 0;
    const Owned<XRRMonitorInfo, XRRFreeMonitors> info(XRRGetMonitors(display, root, True, &count));
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = info.get()[i];
        const Area area{m.x, m.y, static_cast<unsigned>(m.width), static_cast<unsigned>(m.height)};
        monitors.push_back({area, m.primary != 0});
    }
    return monitors;
}

std::vector<Monitor> listRandrCrtcs(Display* display, Window root)
{
    std::vector<Monitor> monitors;
    // The current configuration, without making the server probe its outputs.
    const Owned<XRRScreenResources, XRRFreeScreenResources> resources(XRRGetScreenResourcesCurrent(display, root));
    if (!resources)
        return monitors;
    const RROutput primary = XRRGetOutputPrimary(display, root);
    for (int i = 0; i < resources->ncrtc; ++i) {
        const Owned<XRRCrtcInfo, XRRFreeCrtcInfo> crtc(XRRGetCrtcInfo(display, resources.get(), resources->crtcs[i]));
        if (!crtc)
            continue;
        if (crtc->mode != None && crtc->noutput > 0) {
            Monitor monitor{{crtc->x, crtc->y, crtc->width, crtc->height}, false};
            for (int o = 0; o < crtc->noutput; ++o)
                monitor.primary = monitor.primary || (primary != None && crtc->outputs[o] == primary);
            monitors.push_back(monitor);
        }
    }
    return monitors;
}

Placement placeOnPrimaryMonitor(Display* display, int screen, RandrVersion randr)
{
    const Window root = RootWindow(display, screen);
    const Area wholeScreen{0, 0, static_cast<unsigned>(DisplayWidth(display, screen)),
                           static_cast<unsigned>(DisplayHeight(display, screen))};
    const bool monitorList = randr.atLeast(1, 5);
    const auto list = [&] {
        if (monitorList)
            return listRandrMonitors(display, root);
        return randr.atLeast(1, 3) ? listRandrCrtcs(display, root) : std::vector<Monitor>{};
    };
    std::vector<Monitor> monitors = list();
    // HACK: some servers (Xephyr) bring their CRTCs up to date with a new screen
    // size only when a client has them probe their outputs, which costs real
    // hardware a read of every monitor's EDID: asked only when the monitors
    // do not fill the screen, as an up-to-date layout does.
    if (randr.atLeast(1, 3) && !reachScreenEdges(monitors, wholeScreen)) {
        const Owned<XRRScreenResources, XRRFreeScreenResources> probed(XRRGetScreenResources(display, root));
        monitors = list();
    }
    const int chosen = choosePrimaryMonitor(monitors);
    if (chosen < 0)
        return {wholeScreen, -1};
    if (!monitorList)
        return {monitors[static_cast<std::size_t>(chosen)].area, -1};
    return {monitors[static_cast<std::size_t>(chosen)].area, chosen, static_cast<int>(monitors.size())};
}

} // namespace platform::x11
