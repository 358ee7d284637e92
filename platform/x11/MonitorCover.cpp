#include "MonitorCover.h"

#include "XErrors.h"


namespace platform::x11 {

namespace {
using namespace std::chrono_literals;

// How long a window manager gets to take each step before the next is taken
// anyway: some never answer a request they have nothing to do for.
constexpr auto managerMoveTime = 100ms;
constexpr auto stepTime = 250ms;
constexpr auto placeTime = 500ms;
// Moves tried for one monitor before the window is left where the window
// manager keeps it: a manager that puts it back each time must not be fought for ever.
constexpr int movesPerMonitor = 3;
} // namespace

MonitorCover::MonitorCover(Display* display, Window window, bool fullscreen)
    : _display(display)
    , _window(window)
    , _fullscreen(fullscreen)
    , _manager(display, window)
{
    // A window manager without EWMH fullscreen (xmonad's stock configuration
    // tiles every window and borders it) would keep the window off the
    // monitor's edges; left to itself, the window covers the monitor exactly.
    if (_fullscreen && _manager.running() && !_manager.supportsFullscreen()) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        XChangeWindowAttributes(_display, _window, CWOverrideRedirect, &attributes);
        _unmanaged = true;
    }
}

void MonitorCover::cover(const Placement& placement)
{
    _target = placement;
    _movesLeft = movesPerMonitor;
    _desktopTried = false;
    _misplaced = 0;
    // Whoever had the keyboard keeps it; at start, that is the new window.
    _wantsFocus = _keyboardKept || !_placedOnce;
    // A window manager that gave the keyboard to nobody as the monitors
    // changed (dwm) would leave it there until the window settles: keys
    // typed meanwhile would be lost.
    if (_placedOnce && _wantsFocus && !_focused && managed() && keyboardUnheld())
        setFocus();
    _leaveOnce = _placedOnce;
    _placedOnce = true;

    // A window manager that restores a window's size on leaving fullscreen
    // takes it from these.
    setNormalHints(_display, _window, placement.area);

    if (!managed()) {
        moveWithoutWindowManager();
        return;
    }
    // It may move a fullscreen window with its monitor itself.
    waitFor(Step::Waiting, managerMoveTime);
}

void MonitorCover::handle(const XEvent& event)
{
    switch (event.type) {
    case FocusIn:
    case FocusOut:
        // Focus the pointer's moves bring (detail NotifyPointer) is not the window's own.
        if (event.xfocus.window == _window && event.xfocus.detail != NotifyPointer &&
            event.xfocus.detail != NotifyInferior) {
            _focused = event.type == FocusIn;
            if (_focused) {
                _keyboardKept = true;
            } else if (event.xfocus.mode == NotifyNormal) {
                // Another window took it, or nobody has it now: dwm and
                // xmonad give it to the root when the monitors change.
                _keyboardKept = keyboardUnheld();
                // Nobody else gives an unmanaged window the keyboard back,
                // nor a managed one while it moves (see cover).
                if (_keyboardKept && (!managed() || _step != Step::Settled))
                    setFocus();
            }
        }
        break;
    case PropertyNotify:
        _lastTime = event.xproperty.time;
        if (!_manager.isStateChange(event))
            break;
        // A compositing manager that drew the fullscreen window straight to
        // the screen (mutter) must have drawn it as a window again before it
        // moves, or the screen keeps its last frame where it was.
        if (_step == Step::Leaving && !_manager.isFullscreen())
            waitFor(Step::Left, managerMoveTime);
        else if (_step == Step::Entering && _manager.isFullscreen())
            waitFor(Step::Checking, managerMoveTime);
        break;
    case ConfigureNotify:
        if (event.xconfigure.window != _window)
            break;
        if (_step == Step::Moving)
            enterFullscreen();
        else if (_step == Step::Settled || _step == Step::Focusing)
            _moved = true;
        break;
    default:
        break;
    }
}

void MonitorCover::update()
{
    if (_step == Step::Settled) {
        // The window manager moved it: put it back, as long as moves are left.
        if (_moved && _fullscreen && _movesLeft > 0 && managed() && !covers())
            leaveFullscreen();
        _moved = false;
        return;
    }
    if (Clock::now() < _deadline)
        return;
    switch (_step) {
    case Step::Waiting:
        check();
        break;
    case Step::Leaving:
    case Step::Left:
        move();
        break;
    case Step::Moving:
        enterFullscreen();
        break;
    case Step::Entering:
    case Step::Checking:
        check();
        break;
    case Step::Focusing:
        // A window manager that does not give a window the keyboard on
        // request (dwm marks it urgent) and leaves it to nobody: taken.
        if (!_focused && keyboardUnheld())
            setFocus();
        _step = Step::Settled;
        break;
    case Step::Settled:
        break;
    }
}

void MonitorCover::moveWithoutWindowManager()
{
    const Area& a = _target.area;
    XMoveResizeWindow(_display, _window, a.x, a.y, a.width, a.height);
    settle();
}

void MonitorCover::leaveFullscreen()
{
    --_movesLeft;
    if (!_fullscreen || !_manager.isFullscreen()) {
        move();
        return;
    }
    _manager.requestFullscreen(false);
    waitFor(Step::Leaving, stepTime);
}

void MonitorCover::move()
{
    if (!_fullscreen) {
        const Area& a = _target.area;
        XMoveResizeWindow(_display, _window, a.x, a.y, a.width, a.height);
        settle();
        return;
    }
    const Area a = approachFullscreen(_target.area);
    XMoveResizeWindow(_display, _window, a.x, a.y, a.width, a.height);
    waitFor(Step::Moving, stepTime);
}

void MonitorCover::enterFullscreen()
{
    // Managers that take the monitors from this message need no move; the
    // others make it fullscreen on the monitor it is on.
    const int index = chooseFullscreenIndex(_target.xineramaIndex, _target.monitorCount, _misplaced);
    _namedMonitor = index >= 0;
    if (_namedMonitor)
        _manager.requestFullscreenMonitor(index);
    _manager.requestFullscreen(true);
    waitFor(Step::Entering, placeTime);
}

void MonitorCover::check()
{
    // On a new monitor the window leaves fullscreen and enters it again even
    // where the window manager moved it itself: a compositing manager that
    // drew it straight to the screen (mutter) keeps showing its last frame
    // where it was until then.
    if (_leaveOnce && _step == Step::Waiting && _movesLeft > 0) {
        _leaveOnce = false;
        leaveFullscreen();
        return;
    }
    if (covers()) {
        settle();
        return;
    }
    // Fullscreen, but elsewhere than on the monitor named.
    if (_namedMonitor && (_step == Step::Entering || _step == Step::Checking) && _manager.isFullscreen())
        ++_misplaced;
    if (_step == Step::Waiting && _movesLeft > 0) {
        leaveFullscreen();
        return;
    }
    // Where each monitor has desktops of its own, a window is moved between
    // monitors by moving it to a desktop of the other.
    if (!_desktopTried) {
        _desktopTried = true;
        const long desktop = chooseDesktopOn(_manager.desktopViewports(), _manager.windowDesktop(),
                                             _manager.currentDesktop(), {_target.area.x, _target.area.y});
        if (desktop >= 0) {
            _manager.requestDesktop(desktop);
            waitFor(Step::Checking, placeTime);
            return;
        }
    }
    if (_movesLeft > 0) {
        leaveFullscreen();
        return;
    }
    settle();
}

void MonitorCover::settle()
{
    _step = Step::Settled;
    _moved = false;
    const bool wanted = _wantsFocus;
    _wantsFocus = false;
    if (!wanted)
        return;
    if (!_focused)
        takeFocus();
    // The window manager may yet give the keyboard to nobody: dwm does when
    // the window it moved leaves the pointer, in its own time.
    if (managed())
        waitFor(Step::Focusing, placeTime);
}

void MonitorCover::takeFocus()
{
    if (managed())
        _manager.requestActivation(_lastTime);
    else
        setFocus();
}

void MonitorCover::setFocus()
{
    // Nobody else gives the window the keyboard, or nobody holds it: no newer
    // choice of the user's is undone, whatever the time. The window may be gone.
    ErrorTrap focusing(_display);
    XSetInputFocus(_display, _window, RevertToPointerRoot, CurrentTime);
    focusing.release();
}

// Nobody holds the keyboard: a window that took it from this one keeps it.
bool MonitorCover::keyboardUnheld() const
{
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(_display, &focus, &revertTo);
    return focus == None || focus == PointerRoot || focus == DefaultRootWindow(_display);
}

bool MonitorCover::managed() const
{
    return !_unmanaged && _manager.running();
}

bool MonitorCover::covers() const
{
    ErrorTrap reading(_display);
    Window root = None, child = None;
    int x = 0, y = 0, rootX = 0, rootY = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    const bool read = XGetGeometry(_display, _window, &root, &x, &y, &width, &height, &border, &depth) &&
                      XTranslateCoordinates(_display, _window, root, 0, 0, &rootX, &rootY, &child);
    if (reading.release() != Success || !read)
        return true; // gone: nothing to move
    return Area{rootX, rootY, width, height} == _target.area;
}

void MonitorCover::waitFor(Step step, std::chrono::milliseconds time)
{
    _step = step;
    _deadline = Clock::now() + time;
}

} // namespace platform::x11
