#include <Producer/KeyboardMouse.h>

#include "Descriptors.h"
#include "KeyTranslation.h"
#include "RenderSurfaceNative.h"
#include "XErrors.h"

#include <X11/Xutil.h>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Producer {

using platform::TranslatedKey;

// The keyboard thread's own X connection, so it never shares Xlib state with the
// frame loop, and the eventfd that wakes it to stop.
struct KeyboardMouse::Connection {
    Display* display = nullptr;
    Window window = 0;
    Atom closeRequest = 0;
    bool windowGone = false;
    int wakeFd = -1;

    bool stopRequested() const
    {
        pollfd wake{wakeFd, POLLIN, 0};
        return poll(&wake, 1, 0) > 0 && (wake.revents & POLLIN);
    }

    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
        if (wakeFd >= 0)
            close(wakeFd);
    }
};

namespace {
void deliverKey(KeyboardMouseCallback& callback, XKeyEvent& event)
{
    KeySym keysym = NoSymbol;
    char text[8];
    XLookupString(&event, text, sizeof text, &keysym, nullptr);
    const TranslatedKey key = platform::translateKeySym(keysym);
    const bool press = event.type == KeyPress;
    switch (key.kind) {
    case TranslatedKey::Kind::character:
        press ? callback.keyPress(key.key) : callback.keyRelease(key.key);
        break;
    case TranslatedKey::Kind::special:
        press ? callback.specialKeyPress(key.key) : callback.specialKeyRelease(key.key);
        break;
    case TranslatedKey::Kind::none:
        break;
    }
}
} // namespace

KeyboardMouse::KeyboardMouse(RenderSurface* surface)
    : _surface(surface), _connection(std::make_unique<Connection>())
{
    const RenderSurface::Native& native = surface->native();
    if (!native.window) {
        _startError = "the keyboard has no window to listen to: the window was never realized";
        return;
    }
    const std::string where = "X display '" + native.displayName + "'";
    std::string error;
    Display* display = platform::x11::openDisplay(native.displayName.c_str(), error);
    if (!display) {
        // The window's own connection works, so the server is there: either we
        // are out of descriptors or it takes no more clients.
        const std::string shortage = platform::x11::descriptorShortage();
        _startError = "cannot open the keyboard's connection to " + where + ": " +
                      (shortage.empty() ? "the server refused it (is it at its limit of clients?)" : shortage);
        return;
    }
    _connection->display = display;
    _connection->window = native.window;
    _connection->closeRequest = XInternAtom(display, closeRequestAtomName, False);
    platform::x11::ErrorTrap selecting(display);
    XSelectInput(display, native.window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    // A window destroyed before this point sends us no DestroyNotify; the
    // thread reports it as soon as it runs.
    _connection->windowGone = selecting.release() != Success;
    _connection->wakeFd = eventfd(0, EFD_CLOEXEC);
    if (_connection->wakeFd < 0) {
        const int cause = errno;
        const std::string shortage = platform::x11::descriptorShortage();
        _startError = "cannot make the keyboard thread's wake-up eventfd: " +
                      (shortage.empty() ? std::string(std::strerror(cause)) : shortage);
    }
}

void KeyboardMouse::setCallback(KeyboardMouseCallback* callback)
{
    _callback = callback;
}

const std::string& KeyboardMouse::getStartError() const
{
    return _startError;
}

int KeyboardMouse::startThread()
{
    if (_threadStarted || !_connection->display || _connection->wakeFd < 0)
        return -1;
    const int result = OpenThreads::Thread::startThread();
    _threadStarted = result == 0;
    if (!_threadStarted)
        _startError = "cannot start the keyboard thread (error " + std::to_string(result) + ")";
    return result;
}

void KeyboardMouse::run()
{
    Connection& c = *_connection;
    if (c.windowGone && _callback)
        _callback->shutdown();
    for (;;) {
        // XPending reads everything the socket holds, so poll() below only
        // sleeps when Xlib's queue is empty. The stop request is looked at
        // before every event: a flood that never lets the queue empty must
        // not hold off the release.
        while (XPending(c.display) > 0) {
            if (c.stopRequested())
                return;
            XEvent event;
            XNextEvent(c.display, &event);
            KeyboardMouseCallback* callback = _callback.get();
            if (!callback)
                continue;
            switch (event.type) {
            case KeyPress:
            case KeyRelease:
                deliverKey(*callback, event.xkey);
                break;
            case DestroyNotify:
                if (event.xdestroywindow.window == c.window)
                    callback->shutdown();
                break;
            case ClientMessage:
                if (event.xclient.window == c.window && event.xclient.message_type == c.closeRequest)
                    callback->shutdown();
                break;
            default:
                break;
            }
        }
        pollfd fds[2] = {{ConnectionNumber(c.display), POLLIN, 0}, {c.wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN)
            return;
    }
}

void KeyboardMouse::stopThread()
{
    if (!_threadStarted)
        return;
    const std::uint64_t one = 1;
    // A failed write cannot happen on an eventfd below its maximum count.
    [[maybe_unused]] const ssize_t written = write(_connection->wakeFd, &one, sizeof one);
    join();
    _threadStarted = false;
}

KeyboardMouse::~KeyboardMouse()
{
    stopThread();
}

} // namespace Producer
