// sway 1.7 headless (wlroots' headless backend, its pixman renderer, no input
// devices): one output of a chosen size and rate. `swaymsg kill` sends the
// focused window xdg_toplevel.close; wtype types keys through a virtual
// keyboard that each run adds to the seat and removes after it. sway refuses
// to run as root: under root it runs as nobody.
#pragma once

#include "WaylandCompositor.h"

#include <string>
#include <vector>

namespace testsupport {

class SwayHeadless : public WaylandCompositor {
public:
    // Throws CompositorUnavailable when sway cannot start here.
    SwayHeadless(int width, int height, int hz = 60);

    // swaymsg with these arguments, e.g. {"kill"}; true when sway ran it.
    bool command(const std::vector<std::string>& arguments, std::string* output = nullptr);
    // wtype with these arguments, e.g. {"-k", "Escape"}, once its keyboard has
    // had time to reach the seat's clients; true when it typed them all.
    bool type(const std::vector<std::string>& arguments);

private:
    std::string _ipcSocket;
};

} // namespace testsupport
