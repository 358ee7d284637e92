/*
 * Turns questions and requests about one window into X property reads and client messages.
 * Requests all pass through sendToRoot, which addresses the root window and returns without an
 * answer; whether one took effect shows only in the properties that the window manager writes
 * later. Those are read through readLongs, which yields an empty list for a missing property, so
 * the queries fall back to false, an empty list or -1. Nothing read is cached: the object keeps
 * just the connection, the window, its root and the atoms.
 */
#include "WindowManager.h"

#include "Owned.h"
#include "XErrors.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace platform::x11 {

namespace {
// Action codes for the first item of a _NET_WM_STATE message. Both name the wanted end state, so
// repeating a request does no harm.
constexpr long stateRemove = 0;
constexpr long stateAdd = 1;
// The source indication of a request from a normal application.
constexpr long fromApplication = 1;

// The property's 32-bit items as longs, as Xlib hands them over; empty when
// the window has none of that type.
std::vector<long> readLongs(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    // The length counts 32-bit units, so at most 1024 items come back.
    const bool read = XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format,
                                         &count, &after, &data) == Success;
    const Owned<unsigned char, XFree> owned(data);
    // Xlib stores format 32 items as C longs, even where long has 64 bits. Formats 8 and 16 are
    // packed tighter, and reading them as longs would run past the buffer.
    if (read && actualType == type && format == 32) {
        const auto* items = reinterpret_cast<const long*>(data);
        values.assign(items, items + count);
    }
    return values;
}
// A desktop number: CARDINAL, so 0xFFFFFFFF (every desktop) arrives as that,
// not as -1; -1 when there is none.
long readDesktop(Display* display, Window window, Atom property)
{
    const std::vector<long> values = readLongs(display, window, property, XA_CARDINAL);
    // Where long has 64 bits, Xlib sign-extends the item: 0xFFFFFFFF arrives as -1, and the mask
    // makes it 4294967295, distinct from the -1 for no property.
    return values.empty() ? -1 : static_cast<long>(static_cast<unsigned long>(values.front()) & 0xFFFFFFFFUL);
}
} // namespace

void setNormalHints(Display* display, Window window, const Area& area)
{
    XSizeHints hints{};
    // The flags say which fields count; the P forms mark them as the program's choice, not the
    // user's.
    hints.flags = PPosition | PSize;
    hints.x = area.x;
    hints.y = area.y;
    hints.width = static_cast<int>(area.width);
    hints.height = static_cast<int>(area.height);
    XSetWMNormalHints(display, window, &hints);
}

// Passing False creates an atom the server does not know yet, so comparisons never run against
// None. The root is the default screen's, so the window must be on that screen.
WindowManager::WindowManager(Display* display, Window window)
    : _display(display)
    , _window(window)
    , _root(DefaultRootWindow(display))
    , _state(XInternAtom(display, "_NET_WM_STATE", False))
    , _stateFullscreen(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False))
    , _fullscreenMonitors(XInternAtom(display, "_NET_WM_FULLSCREEN_MONITORS", False))
    , _desktop(XInternAtom(display, "_NET_WM_DESKTOP", False))
    , _desktopViewport(XInternAtom(display, "_NET_DESKTOP_VIEWPORT", False))
    , _currentDesktop(XInternAtom(display, "_NET_CURRENT_DESKTOP", False))
    , _activeWindow(XInternAtom(display, "_NET_ACTIVE_WINDOW", False))
    , _supported(XInternAtom(display, "_NET_SUPPORTED", False))
{
}

bool WindowManager::running() const
{
    XWindowAttributes root{};
    // all_event_masks joins the selections of all clients; your_event_mask would show only this
    // connection's.
    return XGetWindowAttributes(_display, _root, &root) && (root.all_event_masks & SubstructureRedirectMask);
}

bool WindowManager::supportsFullscreen() const
{
    // What a window manager that ran before left on the root says nothing of
    // this one: its check window names itself only while it lives.
    const Atom check = XInternAtom(_display, "_NET_SUPPORTING_WM_CHECK", False);
    const std::vector<long> checkWindow = readLongs(_display, _root, check, XA_WINDOW);
    if (checkWindow.empty())
        return false;
    // The window named on the root may be gone, and reading it then raises BadWindow, which the
    // trap catches.
    ErrorTrap reading(_display);
    const std::vector<long> itself = readLongs(_display, static_cast<Window>(checkWindow.front()), check, XA_WINDOW);
    // release() comes first in the condition, so the trap has ended on either path. An ID reused
    // by an unrelated window fails the comparison.
    if (reading.release() != Success || itself.empty() || itself.front() != checkWindow.front())
        return false;
    for (const long atom : readLongs(_display, _root, _supported, XA_ATOM))
        if (static_cast<Atom>(atom) == _stateFullscreen)
            return true;
    return false;
}

// The event's window field names the window concerned, while the root is merely the destination.
// XSendEvent only queues the message: it leaves with the next flush or call that waits for a
// reply.
void WindowManager::sendToRoot(Atom type, long l0, long l1, long l2, long l3, long l4) const
{
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = _window;
    message.xclient.message_type = type;
    message.xclient.format = 32;
    message.xclient.data.l[0] = l0;
    message.xclient.data.l[1] = l1;
    message.xclient.data.l[2] = l2;
    message.xclient.data.l[3] = l3;
    message.xclient.data.l[4] = l4;
    XSendEvent(_display, _root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
}

void WindowManager::requestFullscreen(bool on) const
{
    // The 0 means that no second state changes along with fullscreen.
    sendToRoot(_state, on ? stateAdd : stateRemove, static_cast<long>(_stateFullscreen), 0, fromApplication);
}

void WindowManager::requestFullscreenMonitor(long xineramaIndex) const
{
    // Top, bottom, left and right edges all on the one monitor.
    sendToRoot(_fullscreenMonitors, xineramaIndex, xineramaIndex, xineramaIndex, xineramaIndex, fromApplication);
}

void WindowManager::requestDesktop(long desktop) const
{
    // Only 32 bits travel, so -1, the "not said" result of windowDesktop and currentDesktop, would
    // go out as 0xFFFFFFFF, every desktop. Check for it before passing one on.
    sendToRoot(_desktop, desktop, fromApplication);
}

void WindowManager::requestActivation(Time time) const
{
    // The window manager may weigh the time against later user activity and decline the focus.
    sendToRoot(_activeWindow, fromApplication, static_cast<long>(time));
}

bool WindowManager::isFullscreen() const
{
    for (const long atom : readLongs(_display, _window, _state, XA_ATOM))
        if (static_cast<Atom>(atom) == _stateFullscreen)
            return true;
    return false;
}

std::vector<Point> WindowManager::desktopViewports() const
{
    const std::vector<long> values = readLongs(_display, _root, _desktopViewport, XA_CARDINAL);
    std::vector<Point> viewports;
    // Items are x, y pairs: 0, 0, 1920, 0 gives (0, 0) and (1920, 0). Testing i + 1 drops an
    // unpaired last item and copes with an empty list.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        viewports.push_back({values[i], values[i + 1]});
    return viewports;
}

long WindowManager::windowDesktop() const
{
    return readDesktop(_display, _window, _desktop);
}

long WindowManager::currentDesktop() const
{
    return readDesktop(_display, _root, _currentDesktop);
}

bool WindowManager::isStateChange(const XEvent& event) const
{
    // Other states, such as maximized, share this property, so follow a match with isFullscreen().
    // The event arrives only if PropertyChangeMask is selected on the window.
    return event.type == PropertyNotify && event.xproperty.window == _window && event.xproperty.atom == _state;
}

} // namespace platform::x11
