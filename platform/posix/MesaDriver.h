// What Mesa, the OpenGL of Linux's free drivers, says and does that the
// program's lines explain: its options that override the swap interval, its
// loader's lines when a driver cannot be loaded, its switch to indirect GLX.
// Mesa's GLX and EGL read them alike. Pure but for the environment.
#pragma once

#include <string>
#include <vector>

namespace platform::posix {

// Why a Mesa driver keeps another swap interval than the one asked for:
// vblank_mode in the environment when it is set, else in Mesa's
// configuration files, or the driver itself.
std::string swapIntervalOverride();

// "cannot load the OpenGL driver 'swrast'<where>: <why>" from the lines Mesa
// wrote while a context was made ("libGL error: MESA-LOADER: failed to open
// swrast: …", "libGL error: failed to load driver: swrast"), and the
// address-space limit when there is one; empty when they say no driver failed
// to load.
std::string driverLoadFailure(const std::vector<std::string>& lines, const std::string& where);

// Whether LIBGL_ALWAYS_INDIRECT asks Mesa for indirect GLX (a true value, as
// Mesa reads it: 1, true, yes, y).
bool indirectGlxAsked();

} // namespace platform::posix
