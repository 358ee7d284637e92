// An X11 window manager on a private display, started as a desktop starts it
// but with nothing of a user's: each of those Debian ships that start here,
// with a home of its own and a D-Bus session bus of its own (several need
// one), and without what would open windows of their own (i3's configuration
// wizard, fluxbox's wallpaper warning).
#pragma once

#include <Process.h>

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class SessionBus;

class X11WindowManager {
public:
    // The window managers this starts, by the name of their program.
    static const std::vector<std::string>& names();
    // Why `name` cannot start here (its packages are not installed); empty when it can.
    static std::string unavailableReason(const std::string& name);

    // Throws CompositorUnavailable when a bus it needs does not start.
    X11WindowManager(const std::string& name, const std::string& displayName);
    virtual ~X11WindowManager();
    X11WindowManager(const X11WindowManager&) = delete;
    X11WindowManager& operator=(const X11WindowManager&) = delete;

    Process& process() { return *_process; }
    // What it printed, its last lines, for a failure's message.
    std::string logTail() const;

    // Waits until it manages the windows mapped from now on. Its announcement
    // on the root is not enough: events that arrive while it starts can sit
    // unread in its queue until more come. A probe window it has taken in
    // shows its event loop runs. One that says when it has finished starting
    // (gnome-shell) is waited for until it says so.
    bool waitUntilRunning(Display* display, std::chrono::milliseconds timeout);
    // The keys a user presses once it runs, before starting a program (keysyms).
    const std::vector<unsigned long>& keysOnceStarted() const { return _keysOnceStarted; }
    // The name of a window it opens of its own once started, which has the
    // keyboard and closes at Return; empty when it opens none.
    const std::string& dialogOnceStarted() const { return _dialog; }
    // WM_STATE is a window manager's mark on a window it has taken in.
    virtual bool waitUntilManaged(Display* display, Window window, std::chrono::nanoseconds timeout);

protected:
    // Polls `done` until it holds, or the window manager ends, or the deadline.
    // Each poll changes a root property: that wakes a manager which then reads
    // what it had queued.
    bool waitFor(Display* display, std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done);

private:
    std::string _home;
    std::string _startedLine;
    std::vector<unsigned long> _keysOnceStarted;
    std::string _dialog;
    bool _announces;
    // A bus of its own in the place of the system's, for gnome-shell.
    std::unique_ptr<SessionBus> _systemBus;
    std::unique_ptr<Process> _process;
};

} // namespace testsupport
