// Picks the window's pixel format among those DescribePixelFormat lists, from
// what each describes. Pure, so it is tested as a table.
#pragma once

#include <vector>

namespace platform::win32 {

struct PixelFormatTraits {
    bool window = false;         // PFD_DRAW_TO_WINDOW
    bool opengl = false;         // PFD_SUPPORT_OPENGL
    bool doubleBuffered = false; // PFD_DOUBLEBUFFER
    bool rgba = false;           // PFD_TYPE_RGBA, not colour-indexed
    bool accelerated = false;    // not Microsoft's generic OpenGL 1.1 renderer
    int red = 0, green = 0, blue = 0, alpha = 0, depth = 0;
};

// The format (1-based, as Windows numbers them) for a double-buffered RGB
// window with a depth buffer, 0 when there is none. Accelerated formats
// first; among them RGBA8 with a 24-bit depth buffer, as most screens offer;
// otherwise (a 16-bit or a 10-10-10-2 screen) the most colour bits, then the
// most depth bits up to 24. Alpha counts for nothing else: nothing is drawn
// with destination alpha. Among equals, `suggested` (ChoosePixelFormat's
// answer) if it is one of them, else the first listed.
int choosePixelFormat(const std::vector<PixelFormatTraits>& formats, int suggested);

} // namespace platform::win32
