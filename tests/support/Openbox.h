// openbox on the private display, for what only a real window manager does:
// reparenting, decorating, relaying close requests.
#pragma once

#include "XProperties.h"

#include <Process.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <thread>

class Openbox {
public:
    explicit Openbox(const std::string& displayName)
        : _process({{"/usr/bin/openbox", "--sm-disable"},
                    // Keep a user's openbox configuration out of the tests.
                    {{"DISPLAY", displayName},
                     {"XDG_CONFIG_HOME", testsupport::scratchDirectory()},
                     {"XDG_CACHE_HOME", testsupport::scratchDirectory()}},
                    {}})
    {
    }

    testsupport::Process& process() { return _process; }

    // Waits until openbox manages windows that are mapped from now on. Its
    // check window on the root is not enough: events that arrive while it
    // starts up can sit unread in its Xlib queue until more come, so a window
    // mapped then may never be managed. A probe window it has taken in shows
    // its event loop runs.
    bool waitUntilRunning(Display* display, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        const Window root = DefaultRootWindow(display);
        const auto announced = [&] {
            return readLongProperty(display, root, "_NET_SUPPORTING_WM_CHECK").has_value();
        };
        if (!waitFor(display, deadline, announced))
            return false;
        const Window probe = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(display, probe);
        const bool managed = waitUntilManaged(display, probe, deadline - std::chrono::steady_clock::now());
        XDestroyWindow(display, probe);
        XSync(display, False);
        return managed;
    }

    // WM_STATE is the window manager's mark on a window it has taken in;
    // _NET_FRAME_EXTENTS follows once the frame is built.
    bool waitUntilManaged(Display* display, Window window, std::chrono::nanoseconds timeout)
    {
        return waitFor(display, std::chrono::steady_clock::now() + timeout, [&] {
            return readLongProperty(display, window, "WM_STATE").has_value() &&
                   readLongProperty(display, window, "_NET_FRAME_EXTENTS").has_value();
        });
    }

private:
    template <class Predicate>
    bool waitFor(Display* display, std::chrono::steady_clock::time_point deadline, Predicate done)
    {
        const Atom poke = XInternAtom(display, "_SWAPMETER_TEST_POKE", False);
        while (!done()) {
            if (!_process.running() || std::chrono::steady_clock::now() >= deadline)
                return false;
            // A root property change wakes openbox, which then reads what it had queued.
            const long value = 0;
            XChangeProperty(display, DefaultRootWindow(display), poke, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&value), 1);
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    testsupport::Process _process;
};
