// What can stand in the way of a connection to the compositor as it starts:
// no socket to find, a compositor that says nothing, or one that closes it.
// A compositor that accepts the connection and never answers (a stopped one,
// or a socket that only listens) would hold libwayland's own roundtrip for
// ever; the roundtrip here gives up, so that the program can go on to the X
// display.
#pragma once

#include <chrono>
#include <string>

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

// The line for a connection libwayland could not make (`cause`: errno after
// it; `said`: what libwayland logged of it, if anything).
std::string notConnected(int cause, const std::string& displayName, const std::string& said);

// The line for a roundtrip not answered (`cause`: errno after it), naming the
// display and the compositor (`where`).
std::string unanswered(Roundtrip answer, int cause, const std::string& displayName, const std::string& where);

// Why libwayland could not find the compositor's socket, when the cause is
// one of the environment's (it needs XDG_RUNTIME_DIR for a name that is not a
// path); else empty.
std::string runtimeDirectoryFault(const std::string& displayName);

} // namespace platform::wayland
