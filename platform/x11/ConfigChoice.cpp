#include "ConfigChoice.h"

#include <bitset>
#include <climits>

namespace platform::x11 {

namespace {
bool isOpaque(const ConfigVisual& v)
{
    const std::bitset<sizeof(unsigned long) * CHAR_BIT> colourBits(v.redMask | v.greenMask | v.blueMask);
    return v.depth > 0 && static_cast<std::size_t>(v.depth) == colourBits.count();
}
} // namespace

int chooseOpaqueConfig(const std::vector<ConfigVisual>& visuals)
{
    int firstWithVisual = -1;
    for (std::size_t i = 0; i < visuals.size(); ++i) {
        if (isOpaque(visuals[i]))
            return static_cast<int>(i);
        if (firstWithVisual < 0 && visuals[i].depth > 0)
            firstWithVisual = static_cast<int>(i);
    }
    return firstWithVisual;
}

} // namespace platform::x11
