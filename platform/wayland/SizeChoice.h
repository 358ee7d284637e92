// When the window's surface takes a new size and scale, and which: decided
// after each frame from what the compositor said since (a configure, the
// outputs' news, a new preferred fractional scale) and what holds then. Pure,
// so that each compositor's order of events is a row of a table.
//
// The surface's logical size is the last configure's (else the outputs',
// else a fallback); its buffer is that at the scale the compositor wants, or
// at the output's own ratio of pixels to logical units (layoutBuffer). An output's new scale waits until the configured size is
// the output's new logical size (sway sends the scale first, then the
// configure that brings that size; mutter the configure first), unless the
// size is the window's own or no such configure comes within a second, even
// when it comes with the surface's first enter (sway's, on a busy machine); a
// configure of a new size, a new preferred scale, or the surface moving to
// other outputs, takes effect at once.
#pragma once

#include "BufferLayout.h"
#include "Outputs.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace platform::wayland {

// What the window carries from one frame to the next.
struct SizeState {
    // What the last configure asked for (0: the window's choice).
    int configuredWidth = 0;
    int configuredHeight = 0;
    // The surface is to be given its size at the next choice whatever comes
    // (true until the first).
    bool stale = true;
    // When the outputs last changed, while that waits for a configure.
    std::optional<std::chrono::steady_clock::time_point> outputsChangedAt;
};

// What came since the last frame, and what holds now.
struct SizeNews {
    std::optional<LogicalSize> configure; // a configure's size (0 x 0: the window's choice)
    bool outputsChanged = false; // an output said something new of itself (scale, size), or went
    bool enteredChanged = false; // the surface entered or left an output
    bool preferredScaleChanged = false;
    std::optional<LogicalSize> outputSize; // OutputChoice::logicalSize
    // OutputChoice::pixels where the surface has a viewport to draw them through; else nothing.
    std::optional<LogicalSize> outputPixels;
    int outputScale = 1; // for wl_surface.set_buffer_scale; 1 where the compositor has none
    std::uint32_t preferredScale = 0; // in 120ths; 0: none said, or no viewport to use it
    std::chrono::steady_clock::time_point now;
};

// What the surface is given.
struct SurfaceSize {
    int logicalWidth = 0;
    int logicalHeight = 0;
    BufferLayout buffer;
};

struct SizeStep {
    SizeState state; // for the next choice
    std::optional<SurfaceSize> size; // nothing: the surface keeps what it has
};

SizeStep chooseSize(const SizeState& state, const SizeNews& news);

} // namespace platform::wayland
