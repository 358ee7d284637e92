// weston 10's headless backend: one output of a chosen size drawn by its GL
// renderer, with no seat (so no keys), and its screenshooter, which weston
// lets a client use under --debug, to read back what the output shows.
#pragma once

#include "WaylandCompositor.h"
#include "XClient.h"

namespace testsupport {

class WestonHeadless : public WaylandCompositor {
public:
    // Throws CompositorUnavailable when weston cannot start here.
    WestonHeadless(int width, int height);

    // What the output shows now, from weston-screenshooter's PNG through
    // ImageMagick; throws when either fails.
    Image screenshot();
};

} // namespace testsupport
