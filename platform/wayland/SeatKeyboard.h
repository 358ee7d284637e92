// The keyboard events of the program's Wayland window, on the keyboard thread:
// the seat's wl_keyboard on an event queue of the thread's own, its keys
// through the compositor's xkb keymap, repeated at the compositor's rate as
// X11's autorepeat repeats them. The thread also dispatches the window's
// xdg-shell events (ShellEvents: pings, configures, the close request) and
// hands the close request on; when the frame loop then stays in a swap that
// will not end (a window nobody sees gets no frame callback), it cuts the
// connection so that the swap returns. KeyboardMouse's backend on Wayland.
#pragma once

#include "WindowBackend.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>

struct wl_display;
struct wl_event_queue;
struct wl_keyboard;
struct wl_registry;
struct wl_seat;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform::wayland {

class ShellEvents;

class SeatKeyboard : public KeyboardBackend {
public:
    // The seat's objects go on `shell`'s queue, which this keyboard's thread
    // dispatches while it lives. nullptr with `error` when the seat or the
    // descriptors cannot be had.
    static std::unique_ptr<SeatKeyboard> open(wl_display* display, const std::string& where, ShellEvents& shell,
                                              std::string& error);
    ~SeatKeyboard() override;
    SeatKeyboard(const SeatKeyboard&) = delete;
    SeatKeyboard& operator=(const SeatKeyboard&) = delete;

    void run(Producer::KeyboardMouseCallback* callback) override;
    void stop() override;

private:
    friend struct SeatKeyboardListeners;
    explicit SeatKeyboard(ShellEvents& shell) : _shell(shell) {}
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

    wl_display* _display = nullptr;
    std::string _where;
    ShellEvents& _shell;
    wl_event_queue* _queue = nullptr; // the shell's
    wl_registry* _registry = nullptr;
    wl_seat* _seat = nullptr;
    std::uint32_t _seatVersion = 0;
    wl_keyboard* _keyboard = nullptr;
    xkb_context* _xkb = nullptr;
    xkb_keymap* _keymap = nullptr;
    xkb_state* _state = nullptr;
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
