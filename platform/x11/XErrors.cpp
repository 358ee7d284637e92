#include "XErrors.h"

#include "Descriptors.h"
#include "LostConnection.h"
#include "StderrCapture.h"
#include "Watchdog.h"

#include <platform/Console.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::x11 {

namespace {
// Xlib calls the error handler on the thread that reads the error, which is the
// thread that made the request: each of our connections is used by one thread.
thread_local ErrorTrap* currentTrap = nullptr;

// The descriptors of the program's open connections, to tell a server that
// went from one that closed one connection: when another client has this one
// killed (xkill, xdotool windowkill), the server closes only the window's
// connection, the client that made the window, and the other stays up.
std::mutex connectionsMutex;
std::vector<int> connectionFds;

// Whether another of the program's connections stays up for `wait`: a server
// that goes hangs up every connection at once.
bool anotherConnectionStaysUp(int lost, std::chrono::milliseconds wait)
{
    std::vector<pollfd> others;
    {
        std::lock_guard<std::mutex> lock(connectionsMutex);
        for (int fd : connectionFds)
            if (fd != lost)
                others.push_back({fd, POLLRDHUP, 0});
    }
    if (others.empty())
        return false;
    // Only hang-ups wake this poll: it reads nothing another thread would.
    const int ready = poll(others.data(), others.size(), static_cast<int>(wait.count()));
    return ready == 0;
}

int onXIOError(Display* display)
{
    // Both threads' connections fail when the server goes, and each thread
    // comes here; Xlib forbids returning.
    const std::string name = DisplayString(display);
    if (anotherConnectionStaysUp(ConnectionNumber(display), std::chrono::milliseconds(250)))
        posix::endForLostConnection("X server '" + name +
                                    "' closed the connection while it runs on: another client had this one "
                                    "killed (as xkill and xdotool windowkill do)");
    posix::endForLostConnection("lost the connection to X server '" + name + "'");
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

namespace {
// The reason a server gave, as libxcb wrote it (its lines, a blank one after
// some), as one line.
std::string oneLine(const std::string& text)
{
    std::string line;
    for (char c : text) {
        const bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (!blank)
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// What to check when the server refused us: who may connect is set by the
// authority file (XAUTHORITY, else ~/.Xauthority) and the server's host list.
std::string refusal(const std::string& reason)
{
    std::string cause = "the server refused the connection: " + reason;
    if (reason.find("Maximum number of clients") == std::string::npos)
        cause += " (check that XAUTHORITY names the server's authority file, or that xhost lets this user in)";
    return cause;
}

// Why a connection's start did not end: libXau reads the authority file to
// its end, which a device (/dev/zero) or a FIFO never reaches; else the server.
std::string stalledCause()
{
    const std::string bound = std::to_string(posix::serverAnswerBound.count()) + " s";
    const char* authority = std::getenv("XAUTHORITY");
    struct stat file {};
    if (authority && *authority && stat(authority, &file) == 0 && !S_ISREG(file.st_mode))
        return std::string("the authority file XAUTHORITY names ('") + authority +
               "') is not a regular file, and reading it did not end within " + bound;
    return "the server accepted the connection but did not complete its setup within " + bound + " (is it stopped?)";
}
} // namespace

Display* openConnection(const std::string& name, const std::string& failure, std::string& cause)
{
    installErrorHandlers();
    Display* display = nullptr;
    std::string written;
    std::string shortage;
    {
        // HACK: libxcb writes a server's reason for refusing the connection
        // straight to fd 2 ("Invalid MIT-MAGIC-COOKIE-1 key"); taken here, it
        // goes into the program's one line instead. Only the main thread runs
        // yet, or waits for this.
        posix::StderrCapture capture;
        const posix::Watchdog bound(posix::serverAnswerBound, failure + ": " + stalledCause(), capture.realStderr());
        display = XOpenDisplay(name.c_str());
        // While the capture's own descriptors are still taken.
        if (!display)
            shortage = posix::descriptorShortage();
        written = capture.text();
    }
    if (display) {
        {
            std::lock_guard<std::mutex> lock(connectionsMutex);
            connectionFds.push_back(ConnectionNumber(display));
        }
        // Nothing is written when a connection is made; should anything be, it goes on unchanged.
        if (!written.empty()) {
            const ssize_t passed = write(STDERR_FILENO, written.data(), written.size());
            (void)passed;
        }
        return display;
    }
    const std::string reason = oneLine(written);
    cause = reason.empty() ? shortage : refusal(reason);
    return nullptr;
}

void closeConnection(Display* display)
{
    {
        std::lock_guard<std::mutex> lock(connectionsMutex);
        connectionFds.erase(std::remove(connectionFds.begin(), connectionFds.end(), ConnectionNumber(display)),
                            connectionFds.end());
    }
    XCloseDisplay(display);
}

Display* openDisplay(const char* name, std::string& error)
{
    installErrorHandlers();
    const char* resolved = name ? name : std::getenv("DISPLAY");
    if (!resolved || !*resolved) {
        error = "DISPLAY is not set: there is no X display to open";
        return nullptr;
    }
    std::string cause;
    const std::string failure = std::string("cannot open X display '") + resolved + "'";
    Display* display = openConnection(resolved, failure, cause);
    if (!display)
        error = failure + ": " + (cause.empty() ? "is an X server running there?" : cause);
    return display;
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
