// What the program says when its connection to the compositor ends under it:
// the compositor's protocol error (the interface, its code and the message
// the compositor gave), or the loss. libwayland prints its own messages on
// stderr unprefixed; they are kept here instead, for those lines.
#pragma once

#include <string>

struct wl_display;

namespace platform::wayland {

// Routes libwayland's messages here; before the first connection.
void keepLibraryMessages();
// What libwayland said last, without its trailing newline; empty if nothing.
std::string lastLibraryMessage();

// The line for `display`, broken: "<where> raised a protocol error …" or
// "lost the connection to <where>".
std::string brokenConnection(wl_display* display, const std::string& where);
// Ends the program with that line, status 1 (posix::endForLostConnection).
[[noreturn]] void endForBrokenConnection(wl_display* display, const std::string& where);

} // namespace platform::wayland
