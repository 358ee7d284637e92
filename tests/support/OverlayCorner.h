// The overlay's corner of a screenshot as the tests read it: what is lit there
// that is not the turning line, whose columns the screen's middle row shows
// (the overlay never reaches that row). Needs only Image from XClient.h.
#pragma once

#include "XClient.h"

#include <algorithm>
#include <cstdint>

namespace testsupport {

// The columns the line takes in the middle row, widened by 2 px for its edges.
struct LineColumns {
    int left = 0, right = -1;
    bool covers(int x) const { return x >= left - 2 && x <= right + 2; }
};

inline LineColumns lineColumnsInMiddleRow(const Image& shot)
{
    LineColumns line{shot.width, -1};
    for (int x = 0; x < shot.width; ++x)
        if (shot.at(x, shot.height / 2) != 0) {
            line.left = std::min(line.left, x);
            line.right = std::max(line.right, x);
        }
    return line;
}

// The line's pixels in the middle row are white: every channel near full,
// whatever the screen's depth.
inline bool lineIsWhite(const Image& shot, const LineColumns& line)
{
    std::uint32_t brightest = 0;
    for (int x = line.left; x <= line.right; ++x) {
        const std::uint32_t p = shot.at(x, shot.height / 2);
        brightest = std::max(brightest, std::min({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}));
    }
    return brightest >= 0xF0;
}

// Lit pixels in the top-left width x height that are not the line's.
inline int cornerInk(const Image& shot, int width, int height)
{
    const LineColumns line = lineColumnsInMiddleRow(shot);
    int ink = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ink += shot.at(x, y) != 0 && !line.covers(x);
    return ink;
}

} // namespace testsupport
