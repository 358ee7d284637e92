#include "MonitorCover.h"

#include "XErrors.h"

#include <X11/Xatom.h>

namespace platform::x11 {

namespace {
using namespace std::chrono_literals;

// How long a window manager gets to take each step before the next is taken
// anyway: some never answer a request they have nothing to do for.
constexpr auto managerMoveTime = 100ms;
constexpr auto stepTime = 250ms;
constexpr auto placeTime = 500ms;
constexpr auto staleMonitorTime = 2000ms;
// Moves tried for one monitor before the window is left where the window
// manager keeps it: a manager that puts it back each time must not be fought for ever.
constexpr int movesPerMonitor = 3;
// How long after a move the keyboard lost to nobody is taken back.
constexpr auto focusKeepTime = 1000ms;
} // namespace

MonitorCover::MonitorCover(Display* display, Window window, bool fullscreen)
    : _display(display)
    , _window(window)
    , _fullscreen(fullscreen)
    , _manager(display, window)
    , _timeProperty(XInternAtom(display, "_SWAPMETER_TIME", False))
{
    // A window manager without EWMH fullscreen would keep the window off the
    // monitor's edges (xmonad's stock configuration tiles and borders it) or
    // frame it and have the user place it with a click (twm): left to itself,
    // the window covers the monitor exactly.
    if (_fullscreen && _manager.running() && !_manager.supportsFullscreen()) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        XChangeWindowAttributes(_display, _window, CWOverrideRedirect, &attributes);
        _coversItself = true;
    }
}

void MonitorCover::cover(const Placement& placement)
{
    _target = placement;
    _movesLeft = movesPerMonitor;
    _desktopTried = false;
    _misplaced = 0;
    _movesOnly = _spansScreen;
    _staleWaited = false;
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
                const bool unheld = keyboardUnheld();
                if (_wantsFocus && _step != Step::Settled) {
                    // Lost while the window moves, it is the window manager's
                    // doing (bspwm focuses the monitor the window left; dwm
                    // gives it to the root): asked back at once. Not taken: a
                    // manager that moves the keyboard as the window moves
                    // (bspwm) would take it again, and again.
                    takeFocus();
                } else {
                    // Another window took it, or nobody has it now.
                    _keyboardKept = unheld;
                    // Once settled, a manager that does not give the keyboard
                    // on request (dwm) and left it to nobody: taken.
                    if (unheld && managed() && _step == Step::Focusing)
                        setFocus();
                    else
                        keepFocus();
                }
            }
        }
        break;
    case PropertyNotify:
        if (event.xproperty.window == _window && event.xproperty.atom == _timeProperty) {
            _manager.requestActivation(event.xproperty.time);
            break;
        }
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
    if (!_fullscreen || _movesOnly) {
        const Area& a = _target.area;
        XMoveResizeWindow(_display, _window, a.x, a.y, a.width, a.height);
        // Seen there before it settles: a manager may put it back.
        if (_movesOnly)
            waitFor(Step::Checking, stepTime);
        else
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
    // A fullscreen over every monitor is left for good, once seen. One
    // smaller than the monitor, once every move has put it back so, is given
    // time: a window manager may learn the monitor's new size late
    // (enlightenment, and then it resizes the window itself), or never (wmaker).
    if (_fullscreen && !_spansScreen && !_movesOnly && _manager.isFullscreen()) {
        const auto area = geometry();
        const FullscreenFit fit = area ? fitFullscreen(*area, _target.area) : FullscreenFit::Exact;
        if (fit == FullscreenFit::Within && _movesLeft == 0 && !_staleWaited) {
            _staleWaited = true;
            waitFor(Step::Checking, staleMonitorTime);
            return;
        }
        if (fit == FullscreenFit::Beyond || (fit == FullscreenFit::Within && _movesLeft == 0)) {
            _spansScreen = fit == FullscreenFit::Beyond;
            _movesOnly = true;
            _movesLeft = movesPerMonitor;
            leaveFullscreen();
            return;
        }
    }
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
    // A window manager may yet give the keyboard to nobody as the window
    // moves from under the pointer, in its own time: ctwm, whose keyboard
    // follows the pointer, and dwm.
    _keepFocusUntil = Clock::now() + focusKeepTime;
    if (managed())
        waitFor(Step::Focusing, placeTime);
}

void MonitorCover::takeFocus()
{
    // The request carries the server's time now, which a property change
    // brings back: a window manager refuses one older than its own last focus
    // change (ctwm, which gives the keyboard to nobody as the window moves).
    if (managed())
        XChangeProperty(_display, _window, _timeProperty, XA_CARDINAL, 32, PropModeAppend, nullptr, 0);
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

// Without a window manager, or just after a move that kept the keyboard, the
// keyboard that nobody holds is taken back; a window that took it from this
// one keeps it.
void MonitorCover::keepFocus()
{
    if (managed() && Clock::now() >= _keepFocusUntil)
        return;
    if (keyboardUnheld())
        takeFocus();
}

bool MonitorCover::keyboardUnheld() const
{
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(_display, &focus, &revertTo);
    return focus == None || focus == PointerRoot || focus == DefaultRootWindow(_display);
}

bool MonitorCover::managed() const
{
    return !_coversItself && _manager.running();
}

bool MonitorCover::covers() const
{
    const auto area = geometry();
    return !area || *area == _target.area; // gone: nothing to move
}

std::optional<Area> MonitorCover::geometry() const
{
    ErrorTrap reading(_display);
    Window root = None, child = None;
    int x = 0, y = 0, rootX = 0, rootY = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    const bool read = XGetGeometry(_display, _window, &root, &x, &y, &width, &height, &border, &depth) &&
                      XTranslateCoordinates(_display, _window, root, 0, 0, &rootX, &rootY, &child);
    if (reading.release() != Success || !read)
        return std::nullopt;
    return Area{rootX, rootY, width, height};
}

void MonitorCover::waitFor(Step step, std::chrono::milliseconds time)
{
    _step = step;
    _deadline = Clock::now() + time;
}

} // namespace platform::x11
