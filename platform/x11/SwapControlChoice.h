// Which GLX swap-control extensions a display's extension string offers, in the
// order the program prefers them. Pure, so the choice is tested as a table;
// SwapControl looks up the functions.
#pragma once

#include <string>
#include <vector>

namespace platform::x11 {

// The flavours of the call: EXT's names the drawable, MESA's takes an unsigned.
enum class GlxSwapFunction { ext, mesa, sgi };

struct GlxSwapControl {
    GlxSwapFunction function;
    const char* extension; // as the extension string spells it
    const char* name;      // the function glXGetProcAddressARB is asked for
};

// GLX_EXT_swap_control, GLX_MESA_swap_control, GLX_SGI_swap_control: those of
// them `extensions` offers as whole names, in that order; the first is the
// choice, the rest stand in should its function not resolve. Empty for a null
// string. SGI's call cannot turn pacing off, which the program never asks.
std::vector<GlxSwapControl> offeredSwapControls(const char* extensions);

// Every extension looked for, in that order, for messages: "GLX_EXT_swap_control, ...".
std::string swapControlNames();

} // namespace platform::x11
