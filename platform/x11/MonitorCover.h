// Keeps the program's window over one monitor of the X screen, and the
// keyboard with it, under whichever window manager runs, or none. Driven from
// the frame loop: it is told each event of the window and looked at once a
// frame, and never waits itself.
#pragma once

#include "PrimaryMonitor.h"
#include "WindowManager.h"

#include <X11/Xlib.h>

#include <chrono>
#include <optional>

namespace platform::x11 {

class MonitorCover {
public:
    // `fullscreen`: the window is borderless and window managers are asked to
    // keep it fullscreen; otherwise it is only moved. Made before the window
    // is mapped: under a window manager that cannot make it fullscreen, the
    // window is kept from it (override-redirect) and covers the monitor itself.
    MonitorCover(Display* display, Window window, bool fullscreen);

    // From now on the window is to cover `placement`'s monitor. Called once
    // the window is mapped, and whenever the primary monitor changes.
    void cover(const Placement& placement);
    // Every event that arrives for the window.
    void handle(const XEvent& event);
    // Once a frame: takes the next step of a move whose wait is over.
    void update();

private:
    using Clock = std::chrono::steady_clock;

    // A window manager keeps a fullscreen window where it is: to move it, the
    // window leaves fullscreen, is moved, and asks for it again, each step
    // taken once the manager has done the one before (or has had time to).
    enum class Step {
        Settled,  // covering the monitor, or nothing more to try
        Waiting,  // for the window manager's own move, if it makes one
        Leaving,  // fullscreen asked off
        Left,     // off: a frame or two for its compositor to draw it so
        Moving,   // moved over the monitor
        Entering, // fullscreen asked for again
        Checking, // for the window manager to have put it there
        Focusing, // covering it; the keyboard taken back if nobody holds it
    };

    void moveWithoutWindowManager();
    void leaveFullscreen();
    void move();
    void enterFullscreen();
    void check();
    void settle();
    void takeFocus();
    void setFocus();
    bool keyboardUnheld() const;
    void keepFocus();
    bool managed() const;
    bool covers() const;
    // Where the window is on the screen; nothing when it is gone.
    std::optional<Area> geometry() const;
    void waitFor(Step step, std::chrono::milliseconds time);

    Display* _display;
    Window _window;
    bool _fullscreen;
    WindowManager _manager;
    // Changed to learn the server's time, for an activation request.
    Atom _timeProperty;
    Placement _target;
    Step _step = Step::Settled;
    Clock::time_point _deadline{};
    int _movesLeft = 0;
    bool _desktopTried = false;
    // Whether the last fullscreen request named a monitor, and how many named
    // the window manager made fullscreen on another monitor.
    bool _namedMonitor = false;
    int _misplaced = 0;
    // The window manager moved the window since it settled.
    bool _moved = false;
    bool _placedOnce = false;
    // The monitor changed: fullscreen is left and entered again, once.
    bool _leaveOnce = false;
    // The window manager spans fullscreen over every monitor: from then on
    // the window covers one by moves alone, borderless.
    bool _spansScreen = false;
    // The same for this monitor alone, where fullscreen stays smaller than it,
    // once that has been waited on.
    bool _movesOnly = false;
    bool _staleWaited = false;
    // No window manager places the window, or none keeps it fullscreen: it
    // covers the monitor and takes the keyboard itself, as where none runs.
    bool _coversItself = false;
    // Whether the window has the keyboard; whether no other window took it
    // since it had it (a window manager may leave it to nobody as it moves the
    // window); and whether it is to have it once settled.
    bool _focused = false;
    bool _keyboardKept = false;
    bool _wantsFocus = false;
    // Until then the keyboard lost to nobody is taken back under a window manager too.
    Clock::time_point _keepFocusUntil{};
};

} // namespace platform::x11
