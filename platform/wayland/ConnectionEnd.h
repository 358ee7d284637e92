// What the program says when its connection to the compositor ends under it:
// the compositor's protocol error (the interface, its code and the message
// the compositor gave), or the loss. libwayland prints its own messages on
// stderr unprefixed; they are kept here instead, for those lines.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>

struct wl_display;

namespace platform::wayland {

// A protocol error as libwayland's log reports it.
struct LoggedProtocolError {
    std::string interface; // empty: an object the program had destroyed
    int code = 0;
    std::string message;
};
// The protocol error a line of libwayland's log reports, from the line's
// format and arguments; nothing for any other line.
std::optional<LoggedProtocolError> readProtocolError(const char* format, va_list arguments);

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
