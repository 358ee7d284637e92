/*
 * Turns a logical size into pixels by one of two routes: a preferred fractional scale wins
 * whenever it is given, otherwise the integer output scale multiplies, raised to at least 1.
 */
#include "BufferLayout.h"

#include <algorithm>

namespace platform::wayland {

namespace {
constexpr std::int64_t fractionalDenominator = 120;

// The protocol rounds a toplevel's buffer size halfway away from zero.
int scaled(int logical, std::uint32_t preferredScale)
{
    // Adding half the denominator before dividing rounds halves up: 101 at scale 180 is 151.5,
    // computed as 18240 / 120 = 152.
    return static_cast<int>((static_cast<std::int64_t>(logical) * preferredScale + fractionalDenominator / 2) /
                            fractionalDenominator);
}
} // namespace

BufferLayout layoutBuffer(int logicalWidth, int logicalHeight, int outputScale, std::uint32_t preferredScale)
{
    BufferLayout layout;
    if (preferredScale > 0) {
        layout.width = std::max(1, scaled(logicalWidth, preferredScale));
        layout.height = std::max(1, scaled(logicalHeight, preferredScale));
        layout.viewport = true;
        return layout;
    }
    layout.bufferScale = std::max(1, outputScale);
    layout.width = logicalWidth * layout.bufferScale;
    layout.height = logicalHeight * layout.bufferScale;
    return layout;
}

} // namespace platform::wayland
