/*
 * Starts weston's X11 backend with XWayland through WestonOnX11, then takes the X display's name
 * from weston's log.
 */
#include "WestonXwayland.h"

#include "TestTime.h"

#include <stdexcept>
#include <sys/stat.h>

namespace testsupport {

namespace {
// What weston logs once XWayland's display can take clients.
constexpr const char* listening = "xserver listening on display ";
} // namespace

std::string WestonXwayland::unavailableReason()
{
    struct stat info;
    if (stat("/usr/bin/weston", &info) != 0 || stat("/usr/bin/Xwayland", &info) != 0)
        return "weston with XWayland is not installed (packages weston xwayland)";
    return {};
}

WestonXwayland::WestonXwayland(int width, int height) : WestonOnX11(width, height, true, Pointer::topLeft)
{
    if (!process().waitForStderr(listening, deadline(std::chrono::seconds(10))))
        throw std::runtime_error("weston did not start XWayland's display: " + process().stderrText());
    const std::string log = process().stderrText();
    // The wait above ensures the phrase is there. The name runs from its end to the next space or
    // newline: "xserver listening on display :1" and a newline give ":1".
    const std::size_t from = log.find(listening) + std::string(listening).size();
    _displayName = log.substr(from, log.find_first_of(" \n", from) - from);
}

} // namespace testsupport
