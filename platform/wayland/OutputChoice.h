// Which output the window draws for, and what of it: the size in logical
// units and the scale, both of one output, and its pixels where its logical
// size is xdg_output's (whose ratio to the pixels may be a fractional scale
// that wl_output's integer one rounds up). Pure, so that what the outputs say
// is a row of a table.
#pragma once

#include <optional>
#include <vector>

namespace platform::wayland {

struct LogicalSize {
    int width = 0;
    int height = 0;
};

// An output's size in logical units from its current mode, its wl_output
// scale and transform (90 or 270 degrees swap the sides).
LogicalSize logicalSizeFromMode(int modeWidth, int modeHeight, int scale, int transform);

// What one output has said of itself, as of its last done.
struct OutputReport {
    int scale = 1;
    int transform = 0; // wl_output.transform
    int modeWidth = 0, modeHeight = 0; // the current mode, in the device's pixels
    int logicalWidth = 0, logicalHeight = 0; // xdg_output's; 0 until it says
    int enteredAt = -1; // its place among the outputs the surface is on; -1: not on it
};

struct OutputChoice {
    // Of the first output the surface is on that says its size, else of the
    // first bound that does; nothing while none does.
    std::optional<LogicalSize> logicalSize;
    // That output's pixels, turned as it is, where its logical size is xdg_output's.
    std::optional<LogicalSize> pixels;
    // The largest of the outputs the surface is on; before it is on any,
    // that of the output the size is of, so that the first frames are drawn
    // for one output, not one's size at another's scale.
    int scale = 1;
};

// `outputs` in the order they were bound.
OutputChoice chooseOutput(const std::vector<OutputReport>& outputs);

} // namespace platform::wayland
