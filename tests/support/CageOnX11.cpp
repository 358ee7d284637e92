#include "CageOnX11.h"

#include "TestTime.h"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace testsupport {

namespace {
using namespace std::chrono_literals;
constexpr const char* cagePath = "/usr/bin/cage";
constexpr const char* sleepPath = "/usr/bin/sleep";

// The output's window on the host: the root's only child once cage has made it.
Window outputWindow(Display* host)
{
    Window rootWindow = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(host, DefaultRootWindow(host), &rootWindow, &parent, &children, &count) && count == 1)
        found = children[0];
    if (children)
        XFree(children);
    return found;
}
} // namespace

CageOnX11::CageOnX11(int width, int height) : WaylandCompositor(NobodyUnderRoot{}), _host(width + 64, height + 64)
{
    const std::string missing = missingProgramAsNobody({{cagePath, "cage"}, {sleepPath, "coreutils"}});
    if (!missing.empty())
        throw CompositorUnavailable(missing);
    // Its own application only keeps it running; the test's process group
    // ends both.
    start({asNobodyUnderRoot({cagePath, "--", sleepPath, "infinity"}),
           {{"DISPLAY", _host.displayName()}, {"XDG_RUNTIME_DIR", runtimeDirectory()}, {"WLR_BACKENDS", "x11"},
            {"WLR_RENDERER", "pixman"}, {"HOME", runtimeDirectory()}},
           {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"}},
          "", "cage (X11 backend)");
    // Its window opens at the backend's own size (1024x768); the output takes
    // the size the window is given. The pointer over it: with no window
    // manager on the host, keys go to the window under it.
    Display* host = XOpenDisplay(_host.displayName().c_str());
    if (!host)
        throw CompositorUnavailable("cannot open cage's host display " + _host.displayName());
    Window output = 0;
    const auto until = std::chrono::steady_clock::now() + deadline(5s);
    while (!(output = outputWindow(host)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    if (output) {
        XResizeWindow(host, output, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
        XWarpPointer(host, None, DefaultRootWindow(host), 0, 0, 0, 0, width / 2, height / 2);
        XSync(host, False);
    }
    XCloseDisplay(host);
    if (!output)
        throw CompositorUnavailable("cage showed no window on its host display " + _host.displayName());
}

CageOnX11::~CageOnX11()
{
    // Before its host goes.
    stop();
}

} // namespace testsupport
