/*
 * Scans the traits in order and returns an index, meaningful only for a config list in that same
 * order.
 */
#include "EglConfigChoice.h"

namespace platform::wayland {

int chooseOpaqueConfig(const std::vector<EglConfigTraits>& configs)
{
    for (std::size_t i = 0; i < configs.size(); ++i)
        if (configs[i].alpha == 0)
            return static_cast<int>(i);
    return configs.empty() ? -1 : 0;
}

} // namespace platform::wayland
