#include "XErrors.h"

#include "Descriptors.h"
#include "LostConnection.h"
#include "StderrCatch.h"

#include <platform/Console.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::x11 {

namespace {
// Xlib calls the error handler on the thread that reads the error, which is the
// thread that made the request: each of our connections is used by one thread.
thread_local ErrorTrap* currentTrap = nullptr;

int onXIOError(Display* display)
{
    // Both threads' connections fail when the server goes, and each thread
    // comes here; Xlib forbids returning.
    posix::endForLostConnection(std::string("lost the connection to X server '") + DisplayString(display) + "'");
}
} // namespace

int onXError(Display* display, XErrorEvent* event)
{
    ErrorTrap* trap = currentTrap;
    if (trap && trap->_display == display && trap->_first.error_code == Success)
        trap->_first = *event;
    return 0;
}

void installErrorHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Before any other Xlib call: the keyboard thread has a connection of its own.
        XInitThreads();
        XSetErrorHandler(onXError);
        XSetIOErrorHandler(onXIOError);
    });
}

Display* openDisplay(const char* name, std::string& error, std::string* refusal)
{
    installErrorHandlers();
    const char* resolved = name ? name : std::getenv("DISPLAY");
    if (!resolved || !*resolved) {
        error = "DISPLAY is not set: there is no X display to open";
        return nullptr;
    }
    // HACK: libxcb writes why a server refused the connection (its limit of
    // clients, an authorization missing) on stderr itself, bare; it is said
    // in the program's own line instead.
    posix::StderrCatch refusing;
    Display* display = XOpenDisplay(resolved);
    const std::string reason = refusing.release();
    if (display) {
        // Xlib spoke and connected all the same: still said, as a line of the program's.
        if (!reason.empty())
            printMessage("Xlib: " + reason);
        return display;
    }
    const std::string shortage = posix::descriptorShortage();
    std::string cause = "is an X server running there?";
    if (!shortage.empty())
        cause = shortage;
    else if (!reason.empty())
        cause = "the server refused the connection: " + reason;
    error = std::string("cannot open X display '") + resolved + "': " + cause;
    if (refusal)
        *refusal = reason;
    return nullptr;
}

ErrorTrap::ErrorTrap(Display* display) : _display(display), _outer(currentTrap)
{
    currentTrap = this;
}

ErrorTrap::~ErrorTrap()
{
    release();
}

int ErrorTrap::release()
{
    if (!_released) {
        XSync(_display, False);
        currentTrap = _outer;
        _released = true;
    }
    return _first.error_code;
}

std::string ErrorTrap::errorText() const
{
    if (_first.error_code == Success)
        return {};
    char text[256] = {};
    XGetErrorText(_display, _first.error_code, text, sizeof text);
    return text;
}

std::string withErrorText(const std::string& failure, const ErrorTrap& trap)
{
    const std::string text = trap.errorText();
    return text.empty() ? failure : failure + ": " + text;
}

} // namespace platform::x11
