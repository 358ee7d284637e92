/*
 * Scans the list once for the highest-ranked usable format, then lets the suggestion replace it
 * only on an equal rank. Ranks compare left to right, so acceleration outweighs colour and depth.
 * List order must match Windows' numbering.
 */
#include "PixelFormatChoice.h"

#include <algorithm>
#include <tuple>

namespace platform::win32 {

namespace {
bool isUsable(const PixelFormatTraits& f)
{
    // A default-constructed entry fails here, so it can hold an undescribed format's place.
    return f.window && f.opengl && f.doubleBuffered && f.rgba && f.depth > 0;
}

bool isRgba8WithDepth24(const PixelFormatTraits& f)
{
    return f.red >= 8 && f.green >= 8 && f.blue >= 8 && f.alpha >= 8 && f.depth >= 24;
}

// Larger is better.
auto rank(const PixelFormatTraits& f)
{
    const bool rgba8 = isRgba8WithDepth24(f);
    // The zeros make depths 24 and 32 tie once RGBA8 is met; 5-6-5 with depth 16 gives 16 and 16.
    return std::make_tuple(f.accelerated, rgba8, rgba8 ? 0 : f.red + f.green + f.blue, rgba8 ? 0 : std::min(f.depth, 24));
}
} // namespace

int choosePixelFormat(const std::vector<PixelFormatTraits>& formats, int suggested)
{
    int best = 0;
    for (int i = 1; i <= static_cast<int>(formats.size()); ++i) {
        const PixelFormatTraits& f = formats[static_cast<std::size_t>(i) - 1];
        if (isUsable(f) && (!best || rank(f) > rank(formats[static_cast<std::size_t>(best) - 1])))
            best = i;
    }
    if (best && suggested >= 1 && suggested <= static_cast<int>(formats.size())) {
        const PixelFormatTraits& s = formats[static_cast<std::size_t>(suggested) - 1];
        if (isUsable(s) && rank(s) == rank(formats[static_cast<std::size_t>(best) - 1]))
            return suggested;
    }
    return best;
}

} // namespace platform::win32
