// What the window-manager conventions (ICCCM and EWMH) let a client ask of the
// window manager for one top-level window, and read back from it: fullscreen
// state, the monitors to be fullscreen on, the desktop, activation. Requests
// are client messages to the root window; where no window manager runs,
// nobody reads them.
#pragma once

#include "MonitorChoice.h"

#include <X11/Xlib.h>

#include <vector>

namespace platform::x11 {

// The position and size a window manager gives the window where it honours
// them: at mapping, and on leaving fullscreen.
void setNormalHints(Display* display, Window window, const Area& area);

class WindowManager {
public:
    WindowManager(Display* display, Window window);

    // Whether a window manager runs now: it is the one client that selects
    // SubstructureRedirect on the root window. Asks the server.
    bool running() const;
    // _NET_WM_STATE_FULLSCREEN on or off.
    void requestFullscreen(bool on) const;
    // _NET_WM_FULLSCREEN_MONITORS: fullscreen over the monitor of that
    // Xinerama index.
    void requestFullscreenMonitor(long xineramaIndex) const;
    // _NET_WM_DESKTOP: onto that desktop.
    void requestDesktop(long desktop) const;
    // _NET_ACTIVE_WINDOW, as a normal application asks: raise and focus it.
    void requestActivation(Time time) const;

    // Whether the window manager that runs says it keeps windows fullscreen
    // (_NET_WM_STATE_FULLSCREEN among what its EWMH check window says it
    // supports). Not one that knows no EWMH (xmonad's stock configuration,
    // twm); nor a list left behind by one that ended.
    bool supportsFullscreen() const;
    // Whether the window manager says the window is fullscreen now.
    bool isFullscreen() const;
    // Where each desktop's viewport begins (_NET_DESKTOP_VIEWPORT); empty
    // when the window manager does not say.
    std::vector<Point> desktopViewports() const;
    // The window's desktop (_NET_WM_DESKTOP), and the one shown
    // (_NET_CURRENT_DESKTOP); -1 when not said.
    long windowDesktop() const;
    long currentDesktop() const;

    // Whether `event` says the window's fullscreen state may have changed.
    bool isStateChange(const XEvent& event) const;

private:
    void sendToRoot(Atom type, long l0, long l1 = 0, long l2 = 0, long l3 = 0, long l4 = 0) const;

    Display* _display;
    Window _window;
    Window _root;
    Atom _state;
    Atom _stateFullscreen;
    Atom _fullscreenMonitors;
    Atom _desktop;
    Atom _desktopViewport;
    Atom _currentDesktop;
    Atom _activeWindow;
    Atom _supported;
    Atom _supportingCheck;
};

} // namespace platform::x11
