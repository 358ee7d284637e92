// weston 10's headless backend: one output of a chosen size and integer
// scale (or none) drawn by its GL renderer, with no seat (so no keys), and its
// screenshooter, which weston lets a client use under --debug, to read back
// what the output shows.
#pragma once

#include "WaylandCompositor.h"
#include "XClient.h"

#include <string>
#include <vector>

namespace testsupport {

class WestonHeadless : public WaylandCompositor {
public:
    // Throws CompositorUnavailable when weston cannot start here. The output
    // is width x height in logical units, `scale` times that in pixels.
    WestonHeadless(int width, int height, int scale = 1);
    // With no output at all: it configures a fullscreen window 0 x 0.
    struct NoOutputs {};
    explicit WestonHeadless(NoOutputs);

    // What the output shows now, from weston-screenshooter's PNG through
    // ImageMagick; throws when either fails.
    Image screenshot();

private:
    void launch(const std::vector<std::string>& outputOptions);
};

} // namespace testsupport
