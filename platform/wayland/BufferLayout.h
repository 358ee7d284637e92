// How many pixels the window's buffer has for the surface's size in logical
// units, and how the surface tells the compositor so: at an integer scale
// through wl_surface.set_buffer_scale, at a fractional one through
// wp_viewport's destination: the compositor's preferred fractional scale, or
// else the output's own ratio of pixels to logical units where that is no
// integer (compositors that offer a viewport but no fractional scale, and
// round wl_output's scale up). Pure, so the rounding is tested as a table.
#pragma once

#include <cstdint>

namespace platform::wayland {

struct BufferLayout {
    int width = 0; // pixels
    int height = 0;
    int bufferScale = 1; // for wl_surface.set_buffer_scale
    bool viewport = false; // the logical size set as the viewport's destination
};

// An output's size in logical units and in pixels, where the surface has a
// viewport to draw it at their ratio; 0 x 0 where not.
struct OutputPixels {
    int logicalWidth = 0, logicalHeight = 0;
    int pixelWidth = 0, pixelHeight = 0;
};

// For a surface of `logicalWidth` x `logicalHeight` on outputs whose largest
// wl_output.scale is `outputScale`, with the compositor's preferred
// fractional scale in 120ths (wp_fractional_scale_v1; 0 when it said none),
// on the output `output`.
BufferLayout layoutBuffer(int logicalWidth, int logicalHeight, int outputScale, std::uint32_t preferredScale,
                          const OutputPixels& output = {});

} // namespace platform::wayland
