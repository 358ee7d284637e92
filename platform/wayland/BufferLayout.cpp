#include "BufferLayout.h"

#include <algorithm>

namespace platform::wayland {

namespace {
constexpr std::int64_t fractionalDenominator = 120;

// `logical` times `numerator` over `denominator`, rounded halfway away from
// zero, as the fractional-scale protocol rounds a toplevel's buffer size.
int scaled(int logical, std::int64_t numerator, std::int64_t denominator)
{
    return static_cast<int>((static_cast<std::int64_t>(logical) * numerator + denominator / 2) / denominator);
}
} // namespace

BufferLayout layoutBuffer(int logicalWidth, int logicalHeight, int outputScale, std::uint32_t preferredScale,
                          const OutputPixels& output)
{
    BufferLayout layout;
    if (preferredScale > 0) {
        layout.width = std::max(1, scaled(logicalWidth, preferredScale, fractionalDenominator));
        layout.height = std::max(1, scaled(logicalHeight, preferredScale, fractionalDenominator));
        layout.viewport = true;
        return layout;
    }
    layout.bufferScale = std::max(1, outputScale);
    const bool known = output.logicalWidth > 0 && output.logicalHeight > 0 && output.pixelWidth > 0 &&
                       output.pixelHeight > 0;
    // An integer ratio is wl_output's scale, which the buffer scale says.
    const bool integerRatio = known && output.pixelWidth % output.logicalWidth == 0 &&
                              output.pixelWidth / output.logicalWidth * output.logicalHeight == output.pixelHeight;
    // Each side at its own ratio: a logical size the compositor rounded
    // (1920 / 1.75 is 1097) still gives the output's own pixels, 1920 x 1200.
    if (known && !integerRatio) {
        layout.bufferScale = 1;
        layout.width = std::max(1, scaled(logicalWidth, output.pixelWidth, output.logicalWidth));
        layout.height = std::max(1, scaled(logicalHeight, output.pixelHeight, output.logicalHeight));
        layout.viewport = true;
        return layout;
    }
    layout.width = logicalWidth * layout.bufferScale;
    layout.height = logicalHeight * layout.bufferScale;
    return layout;
}

} // namespace platform::wayland
