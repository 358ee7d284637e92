#include "WestonOnX11.h"

#include <X11/Xlib.h>

namespace testsupport {

namespace {
constexpr const char* westonPath = "/usr/bin/weston";
constexpr const char* xwaylandPath = "/usr/bin/Xwayland";
} // namespace

WestonOnX11::WestonOnX11(int width, int height, bool xwayland, Pointer pointer)
    : _host(width + 64, height + 64), _width(width), _height(height)
{
    std::vector<std::pair<std::string, std::string>> programs = {{westonPath, "weston"}};
    if (xwayland)
        programs.emplace_back(xwaylandPath, "xwayland");
    const std::string missing = missingProgram(programs);
    if (!missing.empty())
        throw CompositorUnavailable(missing);
    // The host's pointer over the output, at its top-left corner: with no
    // window manager on the host, keys go to the window under it, weston's.
    // Weston draws its own where it starts (10: that corner, 14: the middle)
    // until the host's moves over the output (see Pointer).
    if (Display* host = XOpenDisplay(_host.displayName().c_str())) {
        XWarpPointer(host, None, DefaultRootWindow(host), 0, 0, 0, 0, 0, 0);
        XCloseDisplay(host);
    }
    // The pixman renderer: the X11 backend's GL one would cost the host's llvmpipe more.
    std::vector<std::string> argv = {westonPath,
                                     "--backend=x11-backend.so",
                                     "--socket=wl-test",
                                     "--width=" + std::to_string(width),
                                     "--height=" + std::to_string(height),
                                     "--idle-time=0",
                                     westonConfig(runtimeDirectory()),
                                     "--use-pixman"};
    if (xwayland)
        argv.push_back("--xwayland");
    start({argv, {{"DISPLAY", _host.displayName()}, {"XDG_RUNTIME_DIR", runtimeDirectory()}},
           {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"}},
          "wl-test", "weston (X11 backend)");
    // Weston takes the host's pointer as it moves over the output.
    if (pointer == Pointer::bottomRight) {
        if (Display* host = XOpenDisplay(_host.displayName().c_str())) {
            XWarpPointer(host, None, DefaultRootWindow(host), 0, 0, 0, 0, width - 1, height - 1);
            XSync(host, False);
            XCloseDisplay(host);
        }
    }
}

WestonOnX11::~WestonOnX11()
{
    // Before its host goes.
    stop();
}

} // namespace testsupport
