// phoc, the phone compositor (wlroots), headless: one output of a chosen size
// in pixels at a scale (0.24 offers no fractional scale protocol, and
// announces the integer above a fractional one), set in its configuration file. Headless it
// has no seat at all (no input devices to make one), so nothing can type into
// its clients; nor has Debian a tool to send its windows a close request.
#pragma once

#include "WaylandCompositor.h"

namespace testsupport {

class PhocHeadless : public WaylandCompositor {
public:
    // Throws CompositorUnavailable when phoc cannot start here.
    PhocHeadless(int width, int height, double scale = 1);
};

} // namespace testsupport
