// The overlay's corner of a screenshot as the tests and the bench read it:
// what is lit there that is not the turning line, whose columns the window's
// middle row shows (the overlay never reaches that row), and how much of that
// ink the overlay's text is. Needs only Image and Rectangle from XClient.h.
#pragma once

#include "XClient.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace testsupport {

// The columns the line takes in the middle row, widened by 2 px for its edges.
struct LineColumns {
    int left = 0, right = -1;
    bool covers(int x) const { return x >= left - 2 && x <= right + 2; }
};

// In the middle row of the window at `window` in the picture, in the picture's columns.
inline LineColumns lineColumnsInMiddleRow(const Image& shot, const Rectangle& window)
{
    LineColumns line{window.x + window.width, -1};
    const int y = window.y + window.height / 2;
    for (int x = window.x; x < window.x + window.width; ++x)
        if (shot.at(x, y) != 0) {
            line.left = std::min(line.left, x);
            line.right = std::max(line.right, x);
        }
    return line;
}

inline LineColumns lineColumnsInMiddleRow(const Image& shot)
{
    return lineColumnsInMiddleRow(shot, {0, 0, shot.width, shot.height});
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

// The overlay's corner of a window: the top-left quarter of its width and
// tenth of its height. The text starts 1 % of the width in, its top some 4 %
// of the height down.
inline Rectangle overlayCorner(const Rectangle& window)
{
    return {window.x, window.y, window.width / 4, window.height / 10};
}

// What is lit in the corner that is not the line, and where.
struct Ink {
    int count = 0;
    int left = std::numeric_limits<int>::max(), right = -1;
    int top = std::numeric_limits<int>::max(), bottom = -1;
    void add(int x, int y)
    {
        ++count;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

// The ink of `area` of the picture, leaving out the line's columns.
inline Ink inkIn(const Image& shot, const Rectangle& area, const LineColumns& line)
{
    Ink ink;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            if (shot.at(x, y) != 0 && !line.covers(x))
                ink.add(x, y);
    return ink;
}

// The overlay's ink of the window at `window` in the picture (the whole
// picture: a full-screen window), in the picture's coordinates.
inline Ink overlayInk(const Image& shot, const Rectangle& window)
{
    return inkIn(shot, overlayCorner(window), lineColumnsInMiddleRow(shot, window));
}

inline Ink overlayInk(const Image& shot)
{
    return overlayInk(shot, {0, 0, shot.width, shot.height});
}

// The least ink that is the overlay's text in a window of that size: the text
// scales with the window, so its ink with the window's area; 20 px from
// 320x240 up, fewer below (a 200x150 window's text lights about 22), never
// under 5. A hidden overlay lights none.
inline int shownInk(int width, int height)
{
    const long scaled = 20L * width * height / (320 * 240);
    return static_cast<int>(std::clamp(scaled, 5L, 20L));
}

inline bool overlayShown(const Ink& ink, int width, int height)
{
    return ink.count >= shownInk(width, height);
}

inline bool overlayShown(const Image& shot)
{
    return overlayShown(overlayInk(shot), shot.width, shot.height);
}

} // namespace testsupport
