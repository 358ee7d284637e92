#include "WestonXwayland.h"

#include "TestTime.h"

#include <X11/Xlib.h>

#include <csignal>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {
constexpr const char* westonPath = "/usr/bin/weston";
constexpr const char* xwaylandPath = "/usr/bin/Xwayland";
// What weston logs once XWayland's display can take clients.
constexpr const char* listening = "xserver listening on display ";
} // namespace

std::string WestonXwayland::unavailableReason()
{
    struct stat info;
    if (stat(westonPath, &info) != 0 || stat(xwaylandPath, &info) != 0)
        return "weston with XWayland is not installed (packages weston xwayland)";
    return {};
}

WestonXwayland::WestonXwayland(int width, int height) : _host(width + 64, height + 64)
{
    static int counter = 0;
    const std::string name = "swapmeter-weston-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    // Wayland wants its runtime directory private to the user.
    _runtimeDirectory = scratchDirectory() + "/" + name;
    if (mkdir(_runtimeDirectory.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make " + _runtimeDirectory);
    // Weston draws its pointer at the output's top-left corner until the
    // host's moves over the output; the host's is put there for good.
    if (Display* host = XOpenDisplay(_host.displayName().c_str())) {
        XWarpPointer(host, None, DefaultRootWindow(host), 0, 0, 0, 0, 0, 0);
        XCloseDisplay(host);
    }
    // The pixman renderer: the X11 backend's GL one would cost the host's llvmpipe more.
    _weston = std::make_unique<Process>(ProcessOptions{
        {westonPath, "--backend=x11-backend.so", "--socket=" + name, "--width=" + std::to_string(width),
         "--height=" + std::to_string(height), "--idle-time=0", "--no-config", "--use-pixman", "--xwayland"},
        {{"DISPLAY", _host.displayName()}, {"XDG_RUNTIME_DIR", _runtimeDirectory}},
        {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"}});
    if (!_weston->waitForStderr(listening, deadline(std::chrono::seconds(10))))
        throw std::runtime_error("weston did not start XWayland's display: " + _weston->stderrText());
    const std::string log = _weston->stderrText();
    const std::size_t from = log.find(listening) + std::string(listening).size();
    _displayName = log.substr(from, log.find_first_of(" \n", from) - from);
}

WestonXwayland::~WestonXwayland()
{
    // Asked to end, weston ends XWayland and removes its display's socket and lock.
    _weston->signal(SIGTERM);
    _weston->waitFor(deadline(std::chrono::seconds(5)));
}

} // namespace testsupport
