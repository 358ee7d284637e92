#include "WestonXwayland.h"

#include "TestTime.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {
constexpr const char* westonPath = "/usr/bin/weston";
constexpr const char* xwaylandPath = "/usr/bin/Xwayland";
// What weston logs once XWayland's display can take clients.
constexpr const char* listening = "xserver listening on display ";
constexpr const char* socketName = "wayland-0";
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
    // Wayland wants its runtime directory private to the user, and a socket
    // path short enough for a socket's address, whatever the build tree's.
    std::string directory = "/tmp/swapmeter-weston-XXXXXX";
    if (!mkdtemp(directory.data()))
        throw std::runtime_error("cannot make a runtime directory for weston");
    _runtimeDirectory = directory;
    // Weston draws its pointer at the output's top-left corner until the
    // host's moves over the output; the host's is put there for good.
    if (Display* host = XOpenDisplay(_host.displayName().c_str())) {
        XWarpPointer(host, None, DefaultRootWindow(host), 0, 0, 0, 0, 0, 0);
        XCloseDisplay(host);
    }
    // The pixman renderer: the X11 backend's GL one would cost the host's llvmpipe more.
    _weston = std::make_unique<Process>(ProcessOptions{
        {westonPath, "--backend=x11-backend.so", "--socket=" + std::string(socketName),
         "--width=" + std::to_string(width), "--height=" + std::to_string(height), "--idle-time=0", "--no-config", "--use-pixman", "--xwayland"},
        {{"DISPLAY", _host.displayName()}, {"XDG_RUNTIME_DIR", _runtimeDirectory}},
        {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"}});
    if (!_weston->waitForStderr(listening, deadline(std::chrono::seconds(10)))) {
        const std::string log = _weston->stderrText();
        _weston.reset();
        removeRuntimeDirectory();
        throw std::runtime_error("weston did not start XWayland's display: " + log);
    }
    const std::string log = _weston->stderrText();
    const std::size_t from = log.find(listening) + std::string(listening).size();
    _displayName = log.substr(from, log.find_first_of(" \n", from) - from);
}

WestonXwayland::~WestonXwayland()
{
    // Asked to end, weston ends XWayland and removes its display's socket and lock.
    _weston->signal(SIGTERM);
    _weston->waitFor(deadline(std::chrono::seconds(5)));
    removeRuntimeDirectory();
}

void WestonXwayland::removeRuntimeDirectory()
{
    for (const std::string& file : {std::string(socketName), std::string(socketName) + ".lock"})
        unlink((_runtimeDirectory + "/" + file).c_str());
    rmdir(_runtimeDirectory.c_str());
}

} // namespace testsupport
