// The window's xdg-shell events (the compositor's pings, configures and close
// request) on an event queue of their own, which the keyboard thread
// dispatches while it runs: so pings are answered and a close request is
// heard even while the frame loop waits in a swap that never ends on a window
// nobody sees (its frame callback never comes). The frame loop takes the
// configures from here, and dispatches the queue itself while no keyboard
// thread does. Shared by EglWindow and SeatKeyboard; who dispatches the queue
// when is in EglWindow.h.
#pragma once

#include "OwnedObject.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct wl_display;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_wm_base;

namespace platform::wayland {

class ShellEvents {
public:
    ShellEvents() = default;
    ~ShellEvents();
    ShellEvents(const ShellEvents&) = delete;
    ShellEvents& operator=(const ShellEvents&) = delete;

    // The queue and the close request's eventfd; false with `error`. Both go
    // with this object, after every proxy on the queue.
    bool open(wl_display* display, std::string& error);
    wl_event_queue* queue() const { return _queue.get(); }

    // Moves `wmBase` to the queue (the window's xdg_surface and xdg_toplevel,
    // made from it, come there too) and answers its pings.
    void take(xdg_wm_base* wmBase);
    void listenTo(xdg_surface* surface, xdg_toplevel* toplevel);

    struct Configure {
        int width = 0; // 0: the window's choice
        int height = 0;
        std::uint32_t serial = 0;
    };
    // The last configure not taken yet, to be acknowledged with its serial.
    std::optional<Configure> takeConfigure();
    bool configuredOnce() const;

    // Counts the compositor's close requests; readable while one waits.
    int closeFd() const { return _closeFd; }
    // Whether one came since the last call.
    bool takeCloseRequests();

    // Ends the connection from this side (the keyboard thread does, when the
    // program is to close but its frame loop stays in a swap), so that every
    // wait on it returns; neither thread reports the loss.
    void cutConnection(wl_display* display);
    bool connectionCut() const { return _cut.load(); }

    // The queue lent to the keyboard thread, which dispatches it while it
    // runs; the loan's end gives it back to the frame loop. Both on the
    // frame-loop thread.
    struct GiveBack {
        void operator()(ShellEvents* shell) const { shell->_keyboardDispatches = false; }
    };
    using KeyboardLoan = std::unique_ptr<ShellEvents, GiveBack>;
    KeyboardLoan lendToKeyboardThread()
    {
        _keyboardDispatches = true;
        return KeyboardLoan(this);
    }
    bool keyboardDispatches() const { return _keyboardDispatches; }

private:
    friend struct ShellListeners;

    OwnedObject<wl_event_queue> _queue;
    int _closeFd = -1;
    // Written by whichever thread dispatches the queue, read by the frame loop.
    mutable std::mutex _mutex;
    int _toplevelWidth = 0;
    int _toplevelHeight = 0;
    std::optional<Configure> _configure;
    bool _configuredOnce = false;
    std::atomic<bool> _cut{false};
    bool _keyboardDispatches = false;
};

} // namespace platform::wayland
