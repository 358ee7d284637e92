#include "WestonOnX11.h"

#include <X11/Xlib.h>

namespace testsupport {

namespace {
constexpr const char* westonPath = "/usr/bin/weston";
constexpr const char* xwaylandPath = "/usr/bin/Xwayland";
} // namespace

WestonOnX11::WestonOnX11(int width, int height, bool xwayland)
    : _host(width + 64, height + 64), _width(width), _height(height)
{
    std::vector<std::pair<std::string, std::string>> programs = {{westonPath, "weston"}};
    if (xwayland)
        programs.emplace_back(xwaylandPath, "xwayland");
    const std::string missing = missingProgram(programs);
    if (!missing.empty())
        throw CompositorUnavailable(missing);
    // Weston draws its pointer at the output's top-left corner until the
    // host's moves over the output; the host's is put there for good. With no
    // window manager on the host, keys go to the window under it: weston's.
    if (Display* host = XOpenDisplay(_host.displayName().c_str())) {
        XWarpPointer(host, None, DefaultRootWindow(host), 0, 0, 0, 0, 0, 0);
        XCloseDisplay(host);
    }
    // The pixman renderer: the X11 backend's GL one would cost the host's llvmpipe more.
    std::vector<std::string> argv = {westonPath,      "--backend=x11-backend.so", "--socket=wl-test",
                                     "--width=" + std::to_string(width), "--height=" + std::to_string(height),
                                     "--idle-time=0", "--no-config",              "--use-pixman"};
    if (xwayland)
        argv.push_back("--xwayland");
    start({argv, {{"DISPLAY", _host.displayName()}, {"XDG_RUNTIME_DIR", runtimeDirectory()}},
           {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"}},
          "wl-test", "weston (X11 backend)");
}

WestonOnX11::~WestonOnX11()
{
    // Before its host goes.
    stop();
}

} // namespace testsupport
