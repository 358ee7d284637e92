/*
 * Ranks configs by their traits and returns the index of the best, or -1 if none has a visual
 * depth above zero.
 */
#include "ConfigChoice.h"

#include <algorithm>
#include <bitset>
#include <climits>
#include <tuple>

namespace platform::x11 {

namespace {
bool isOpaque(const ConfigTraits& c)
{
    // Three 8-bit masks count 24: a visual 24 deep is opaque, one 32 deep is not.
    const std::bitset<sizeof(unsigned long) * CHAR_BIT> colourBits(c.redMask | c.greenMask | c.blueMask);
    return static_cast<std::size_t>(c.visualDepth) == colourBits.count();
}

// Larger is better.
auto rank(const ConfigTraits& c, int screenDepth)
{
    const int visual = !isOpaque(c) ? 0 : c.visualDepth == screenDepth ? 2 : 1;
    // Compared left to right; depth buffers of 24 and 32 bits tie, leaving alpha to decide.
    return std::make_tuple(visual, !c.caveat, c.red + c.green + c.blue, std::min(c.depth, 24), c.alpha);
}
} // namespace

int chooseConfig(const std::vector<ConfigTraits>& configs, int screenDepth)
{
    int best = -1;
    for (std::size_t i = 0; i < configs.size(); ++i) {
        if (configs[i].visualDepth <= 0)
            continue;
        // On a tie the earlier config stays.
        if (best < 0 || rank(configs[i], screenDepth) > rank(configs[static_cast<std::size_t>(best)], screenDepth))
            best = static_cast<int>(i);
    }
    return best;
}

} // namespace platform::x11
