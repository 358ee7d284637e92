// Which of the EGL configs eglChooseConfig returned the window takes: the
// first opaque one. Pure, so the choice is tested as a table.
#pragma once

#include <vector>

namespace platform::wayland {

struct EglConfigTraits {
    int red = 0, green = 0, blue = 0, alpha = 0, depth = 0;
};

// The first config without alpha: a compositor blends a surface with alpha
// over what lies below it, wherever that alpha is not 1. Without one, the
// first config (its surface is marked opaque all the same); -1 for none.
int chooseOpaqueConfig(const std::vector<EglConfigTraits>& configs);

} // namespace platform::wayland
