// What one window system does for the program: its window with a GL context,
// that window's keyboard events on a thread of their own, and its swap
// interval. RenderSurface, KeyboardMouse and SwapControl each hold one of
// these and forward to it, so nothing above this layer knows which window
// system runs; each backend folder (x11/, wayland/, win32/) implements all three.
#pragma once

#include <memory>
#include <string>

namespace Producer {
class KeyboardMouseCallback;
}

namespace platform {

// The keyboard events of one window.
class KeyboardBackend {
public:
    virtual ~KeyboardBackend() = default;

    // On the thread that started the keyboard thread, once that thread runs.
    virtual void started() {}
    // The keyboard thread's body: delivers each event to `callback` (none: the
    // events are dropped) until stop() is called.
    virtual void run(Producer::KeyboardMouseCallback* callback) = 0;
    // Makes run() return soon, without delivering another event; the thread
    // is joined next.
    virtual void stop() = 0;
};

// The swap interval of one window.
class SwapBackend {
public:
    virtual ~SwapBackend() = default;

    // Vertical retraces per buffer swap for the frames presented from now on;
    // false when the driver said it refused the interval.
    virtual bool setInterval(int interval) const = 0;
    // The interval the driver keeps for the window now, where the window
    // system can say; -1 where it cannot.
    virtual int keptInterval() const { return -1; }
    // The function setInterval calls and the one keptInterval asks, for lines.
    virtual const char* setterName() const = 0;
    virtual const char* readBackName() const { return ""; }
    // Why a driver may keep another interval than the one asked for, in this
    // window system's words.
    virtual std::string overrideCause() const = 0;
};

// The line for a driver that keeps another interval than `asked` (`kept`,
// -1: not known) or refused it; empty when it keeps what was asked. Pure.
std::string intervalMismatch(int asked, bool refused, int kept, const SwapBackend& backend);

// One window with its GL context.
class WindowBackend {
public:
    WindowBackend() = default;
    virtual ~WindowBackend() = default;
    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;

    // Makes the window and leaves its context current; false with `error`
    // saying what failed. Each backend holds what it makes in owning handles
    // (Owned.h), freed in order when the window goes, as one that failed to
    // realize does next (realized()).
    bool realize(bool border, std::string& error) { return create(border, error); }
    // Its size in pixels as the window system last reported it.
    unsigned int width() const { return _width; }
    unsigned int height() const { return _height; }
    // Whether another client destroyed the window, as the last swap's events
    // said; nothing is to be drawn into it then.
    bool destroyed() const { return _destroyed; }
    // Presents the back buffer, then takes in the window's pending events.
    virtual void swapBuffers() = 0;

    // The realized window's keyboard events; nullptr with `error` when they
    // cannot be had.
    virtual std::unique_ptr<KeyboardBackend> openKeyboard(std::string& error) = 0;
    // The realized window's swap-interval control; nullptr when the display
    // offers none. `limitation`: what the display cannot do with an interval,
    // for one line at start, or empty.
    virtual std::unique_ptr<SwapBackend> openSwapControl(std::string& limitation) const = 0;

protected:
    virtual bool create(bool border, std::string& error) = 0;

    unsigned int _width = 0;
    unsigned int _height = 0;
    bool _destroyed = false;
};

// A window of type `Window`, realized, or nullptr with `error` (and whatever
// it had made freed again).
template <class Window>
std::unique_ptr<WindowBackend> realized(bool border, std::string& error)
{
    auto window = std::make_unique<Window>();
    if (!window->realize(border, error))
        return nullptr;
    return window;
}

// The line for a display that offers none of the swap-control extensions
// looked for (`extensions`, in order of preference).
inline std::string withoutSwapControl(const std::string& extensions)
{
    return "this display offers no swap control (" + extensions + "); frames are not paced";
}

// Why the keyboard thread could not start, from the thread library's error:
// in words, with the limit that stands in the way where it is known.
std::string threadStartCause(int error);

// Right before the thread library starts a thread: an earlier failure's cause
// is forgotten. Windows' C runtime keeps the system's error of its last failed
// call, which threadStartCause reads.
void clearThreadStartCause();

// A realized window of the window system this build (and, where there are
// several, this session) uses; nullptr with `error` when none can be made.
std::unique_ptr<WindowBackend> realizeWindow(bool border, std::string& error);

} // namespace platform
