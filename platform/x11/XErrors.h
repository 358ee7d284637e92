// X error handling for the platform layer. Xlib's default handlers exit the
// process on any protocol error; ours never do for protocol errors, and end the
// process with a clear message when the server connection is lost.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace platform::x11 {

// Calls XInitThreads, then installs the process-wide handlers; idempotent and
// safe from any thread. openDisplay() calls it before the program's first Xlib call.
void installErrorHandlers();

// Opens the named display (nullptr: $DISPLAY); on failure returns nullptr and
// says why: "cannot open X display ':1': " and openConnection's cause, else
// "is an X server running there?".
Display* openDisplay(const char* name, std::string& error);

// Opens a connection to the named display; on failure returns nullptr and
// sets `cause` to what is known of why: the server's refusal with its reason
// ("the server refused the connection: Invalid MIT-MAGIC-COOKIE-1 key (check
// ...)"), or no file descriptor left; else leaves it empty. Whatever Xlib
// and libxcb would print of it is in `cause` instead. A connection whose start
// does not end in time (a server that never completes the setup) ends the
// process with one line: `failure` and why.
Display* openConnection(const std::string& name, const std::string& failure, std::string& cause);

// XCloseDisplay for a connection openDisplay or openConnection made.
void closeConnection(Display* display);

// Collects the protocol errors that calls on one display raise on this thread
// while the trap lives, keeping the first whole. Errors outside any trap are
// dropped: they come from requests on a window that is already gone, which the
// shutdown path handles.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to answer everything sent so far (XSync), ends the
    // trap and returns the first error's code, or Success.
    int release();

    // The first error caught: its code (Success: none), the request that
    // raised it and that request's resource.
    const XErrorEvent& firstError() const { return _first; }
    // What the first error means in Xlib's words, the extension's for an
    // extension's error, e.g. "BadAlloc (insufficient resources for
    // operation)"; empty when none was caught.
    std::string errorText() const;

private:
    friend int onXError(Display*, XErrorEvent*);
    Display* _display;
    ErrorTrap* _outer;
    XErrorEvent _first{};
    bool _released = false;
};

// `failure`, followed by what the trap's first error means when it caught one:
// "cannot create a window on X display ':1': BadAlloc (insufficient resources
// for operation)".
std::string withErrorText(const std::string& failure, const ErrorTrap& trap);

} // namespace platform::x11
