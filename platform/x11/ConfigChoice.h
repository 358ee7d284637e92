// Picks the framebuffer config for the window among those GLX offers, by the
// X visual each would give the window. Pure, so it needs no display.
#pragma once

#include <vector>

namespace platform::x11 {

struct ConfigVisual {
    int depth = 0; // 0: the config has no X visual
    unsigned long redMask = 0, greenMask = 0, blueMask = 0;
};

// The first config whose visual is opaque: its depth holds the colour bits
// and nothing more. Drivers may list 32-bit ARGB visuals first, and under a
// compositor a window on one is translucent wherever its alpha is not 1.
// Without an opaque one, the first with a visual; -1 when none has one.
int chooseOpaqueConfig(const std::vector<ConfigVisual>& visuals);

} // namespace platform::x11
