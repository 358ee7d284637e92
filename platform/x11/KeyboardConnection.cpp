#include "KeyboardConnection.h"

#include "Descriptors.h"
#include "KeySymTranslation.h"
#include "XErrors.h"

#include <Producer/KeyboardMouseCallback.h>

#include <X11/Xutil.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::x11 {

namespace {
void deliverKey(Producer::KeyboardMouseCallback& callback, XKeyEvent& event)
{
    KeySym keysym = NoSymbol;
    char text[8];
    XLookupString(&event, text, sizeof text, &keysym, nullptr);
    platform::deliverKey(callback, keysyms::translateKeySym(keysym), event.type == KeyPress);
}
} // namespace

std::unique_ptr<KeyboardConnection> KeyboardConnection::open(const std::string& displayName, Window window,
                                                             std::string& error)
{
    const std::string where = "X display '" + displayName + "'";
    std::unique_ptr<KeyboardConnection> c(new KeyboardConnection);
    std::string cause;
    const std::string failure = "cannot open the keyboard's connection to " + where;
    Display* display = openConnection(displayName, failure, cause);
    c->_display.reset(display);
    if (!display) {
        // The window's own connection works, so the server is there.
        error = failure + ": " +
                (cause.empty() ? "the server refused it" : cause);
        return nullptr;
    }
    c->_window = window;
    c->_closeRequest = XInternAtom(display, closeRequestAtomName, False);
    ErrorTrap selecting(display);
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    // A window destroyed before this point sends us no DestroyNotify; the
    // thread reports it as soon as it runs.
    c->_windowGone = selecting.release() != Success;
    c->_wakeFd = eventfd(0, EFD_CLOEXEC);
    if (c->_wakeFd < 0) {
        const int cause = errno;
        const std::string shortage = posix::descriptorShortage();
        error = "cannot make the keyboard thread's wake-up eventfd: " +
                (shortage.empty() ? std::string(std::strerror(cause)) : shortage);
        return nullptr;
    }
    return c;
}

KeyboardConnection::~KeyboardConnection()
{
    if (_wakeFd >= 0)
        close(_wakeFd);
}

bool KeyboardConnection::stopRequested() const
{
    pollfd wake{_wakeFd, POLLIN, 0};
    return poll(&wake, 1, 0) > 0 && (wake.revents & POLLIN);
}

void KeyboardConnection::run(Producer::KeyboardMouseCallback* callback)
{
    if (_windowGone && callback)
        callback->shutdown();
    Display* display = _display.get();
    for (;;) {
        // XPending reads everything the socket holds, so poll() below only
        // sleeps when Xlib's queue is empty. The stop request is looked at
        // before every event: a flood that never lets the queue empty must
        // not hold off the release.
        while (XPending(display) > 0) {
            if (stopRequested())
                return;
            XEvent event;
            XNextEvent(display, &event);
            if (!callback)
                continue;
            switch (event.type) {
            case KeyPress:
            case KeyRelease:
                deliverKey(*callback, event.xkey);
                break;
            case DestroyNotify:
                if (event.xdestroywindow.window == _window)
                    callback->shutdown();
                break;
            case ClientMessage:
                if (event.xclient.window == _window && event.xclient.message_type == _closeRequest)
                    callback->shutdown();
                break;
            default:
                break;
            }
        }
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {_wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN)
            return;
    }
}

void KeyboardConnection::stop()
{
    const std::uint64_t one = 1;
    // A failed write cannot happen on an eventfd below its maximum count.
    [[maybe_unused]] const ssize_t written = write(_wakeFd, &one, sizeof one);
}

} // namespace platform::x11
