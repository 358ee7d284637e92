// wl_display_roundtrip with a bound. A compositor that accepts the connection
// and never answers (a stopped one, or a socket that only listens) would hold
// libwayland's own roundtrip for ever; this one gives up, so that the program
// can go on to the X display.
#pragma once

#include <chrono>

struct wl_display;

namespace platform::wayland {

enum class Roundtrip {
    answered, // the compositor answered everything sent before it
    failed,   // the connection failed: errno says why
    silent,   // no answer within the bound
};

// Dispatches the default queue while it waits, as wl_display_roundtrip does.
// Only while no other thread reads the connection.
Roundtrip roundtripWithin(wl_display* display, std::chrono::milliseconds bound);

} // namespace platform::wayland
