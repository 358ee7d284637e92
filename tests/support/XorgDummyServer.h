// A private Xorg with the dummy video driver, for what Xvfb cannot show: several
// monitors. Its RandR outputs (DUMMY0, DUMMY1, ...) can be lit, placed, given a
// mode and made primary, as the monitors of a desktop are. It runs as root
// without a VT, from a configuration written at run time.
#pragma once

#include "XvfbServer.h"

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

// One output of a layout: lit with a mode of width x height at x, y, or off.
struct OutputSetup {
    std::string name;
    unsigned width = 0, height = 0; // 0: off
    int x = 0, y = 0;
    bool primary = false; // an output that is off may stay primary, as xrandr --off leaves it
};

class XorgDummyServer : public XvfbServer {
public:
    // Why no such server can start here, e.g. not root or not installed; empty
    // when one can.
    static std::string unavailableReason();

    // virtualWidth x virtualHeight bounds the screen every layout may need.
    explicit XorgDummyServer(int virtualWidth = 3840, int virtualHeight = 1200);

    // Lights exactly the outputs in `layout` that have a size, each as given,
    // turns every other one off, sizes the screen to hold them, and marks the
    // one flagged primary (none flagged: no primary). Returns once the server
    // has done it all; clients see the change as one, under a server grab.
    void setLayout(const std::vector<OutputSetup>& layout);

    // Waits until the layout has stood still for `quiet`, as it does once a
    // window manager that sets modes of its own as it starts has set them;
    // false if it still changes at the deadline.
    bool waitUntilLayoutSettles(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);

private:
    static std::vector<std::string> command(int virtualWidth, int virtualHeight);
};

} // namespace testsupport
