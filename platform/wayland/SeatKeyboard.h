// The keyboard events of the program's Wayland window, on the keyboard thread:
// the seat's wl_keyboard on an event queue of the thread's own, its keys
// through the compositor's xkb keymap, repeated at the compositor's rate as
// X11's autorepeat repeats them. The thread also dispatches the window's
// xdg-shell events (ShellEvents: pings, configures, the close request) and
// hands the close request on; when the frame loop then stays in a swap that
// will not end (a window nobody sees gets no frame callback), it cuts the
// connection so that the swap returns. KeyboardMouse's backend on Wayland.
#pragma once

#include "Owned.h"
#include "OwnedObject.h"
#include "ShellEvents.h"
#include "WindowBackend.h"

#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>

struct wl_display;
struct wl_keyboard;

namespace platform::wayland {

class SeatKeyboard : public KeyboardBackend {
public:
    // The seat's objects go on the shell's queue, which the window lent to
    // this keyboard's thread for as long as the keyboard lives. nullptr with
    // `error` when the seat or the descriptors cannot be had.
    static std::unique_ptr<SeatKeyboard> open(wl_display* display, const std::string& where,
                                              ShellEvents::KeyboardLoan shell, std::string& error);
    ~SeatKeyboard() override;
    SeatKeyboard(const SeatKeyboard&) = delete;
    SeatKeyboard& operator=(const SeatKeyboard&) = delete;

    void run(Producer::KeyboardMouseCallback* callback) override;
    void stop() override;

private:
    friend struct SeatKeyboardListeners;
    explicit SeatKeyboard(ShellEvents::KeyboardLoan shell) : _shell(std::move(shell)) {}
    void takeKeyboard(bool available);
    // Delivers a press or a release of the key with this xkb keycode.
    void deliver(std::uint32_t keycode, bool press) const;
    void startRepeating(std::uint32_t keycode);
    void stopRepeating();
    void deliverRepeats();
    void deliverCloseRequests();
    // After a close request, cuts the connection once the frame loop has had
    // its time to end and has not; true once cut.
    bool cutWhenOverdue();
    [[noreturn]] void lostConnection() const;

    // Released with the seat's version in mind: wl_keyboard.release came with 3.
    struct ReleaseKeyboard {
        std::uint32_t seatVersion = 0;
        void operator()(wl_keyboard* keyboard) const;
    };

    wl_display* _display = nullptr;
    std::string _where;
    std::uint32_t _seatVersion = 0;
    // Freed in the reverse order of these members: the objects on the shell's
    // queue, then the loan, then the keymap's.
    Owned<xkb_context, xkb_context_unref> _xkb;
    Owned<xkb_keymap, xkb_keymap_unref> _keymap;
    Owned<xkb_state, xkb_state_unref> _state;
    ShellEvents::KeyboardLoan _shell;
    wl_event_queue* _queue = nullptr; // the shell's
    OwnedObject<wl_registry> _registry;
    OwnedObject<wl_seat> _seat;
    OwnedHandle<wl_keyboard*, ReleaseKeyboard> _keyboard;
    // Keys a second, and milliseconds before the first repeat; rate 0: none.
    std::int32_t _repeatRate = 25;
    std::int32_t _repeatDelay = 600;
    std::uint32_t _repeatingKey = 0;
    int _repeatFd = -1;
    int _wakeFd = -1;
    // When the connection is cut if the program has not ended by then.
    std::optional<std::chrono::steady_clock::time_point> _cutAt;
    Producer::KeyboardMouseCallback* _callback = nullptr;
    std::atomic<bool> _stopRequested{false};
};

} // namespace platform::wayland
