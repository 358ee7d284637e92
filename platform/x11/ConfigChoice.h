// Picks the framebuffer config for the window among those GLX offers, by what
// each holds and the X visual it would give the window. Pure, so it is tested
// as a table.
#pragma once

#include <vector>

namespace platform::x11 {

struct ConfigTraits {
    int visualDepth = 0; // 0: the config has no X visual
    unsigned long redMask = 0, greenMask = 0, blueMask = 0;
    int red = 0, green = 0, blue = 0, alpha = 0, depth = 0;
    bool caveat = false; // GLX_SLOW_CONFIG or GLX_NON_CONFORMANT_CONFIG
};

// The config (its index) for a window on a screen `screenDepth` bits deep;
// -1 when none has a visual. First an opaque visual (its depth holds the
// colour bits and nothing more) of the screen's own depth: 5-6-5 at 16,
// 8-8-8 at 24, 10-10-10 at 30. Drivers list 32-bit ARGB visuals too, even
// first, and a compositor blends a window on one with what is behind it and
// keeps redirecting it. Else any opaque visual, else any. Then configs without
// a caveat, the most colour bits, the most depth bits up to 24, then alpha
// (RGBA8 on a 24-bit screen, as the Windows build takes); among equals the
// first, in GLX's own order.
int chooseConfig(const std::vector<ConfigTraits>& configs, int screenDepth);

} // namespace platform::x11
