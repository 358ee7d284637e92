// The keyboard events of the program's Wayland window, on the keyboard thread:
// the seat's wl_keyboard on an event queue of the thread's own, its keys
// through the compositor's xkb keymap, repeated at the compositor's rate as
// X11's autorepeat repeats them. The thread also answers the compositor's
// pings and hands on its close request. KeyboardMouse's backend on Wayland.
#pragma once

#include "WindowBackend.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct wl_display;
struct wl_event_queue;
struct wl_keyboard;
struct wl_registry;
struct wl_seat;
struct xdg_wm_base;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform::wayland {

class SeatKeyboard : public KeyboardBackend {
public:
    // `pinged` moves to the keyboard's queue while it lives; `closeFd` counts
    // the compositor's close requests. nullptr with `error` when the queue,
    // the seat or the descriptors cannot be had.
    static std::unique_ptr<SeatKeyboard> open(wl_display* display, const std::string& where, xdg_wm_base* pinged,
                                              int closeFd, std::string& error);
    ~SeatKeyboard() override;
    SeatKeyboard(const SeatKeyboard&) = delete;
    SeatKeyboard& operator=(const SeatKeyboard&) = delete;

    void run(Producer::KeyboardMouseCallback* callback) override;
    void stop() override;

private:
    friend struct SeatKeyboardListeners;
    SeatKeyboard() = default;
    void takeKeyboard(bool available);
    // Delivers a press or a release of the key with this xkb keycode.
    void deliver(std::uint32_t keycode, bool press) const;
    void startRepeating(std::uint32_t keycode);
    void stopRepeating();
    void deliverRepeats();
    void deliverCloseRequests() const;
    [[noreturn]] void lostConnection() const;

    wl_display* _display = nullptr;
    std::string _where;
    wl_event_queue* _queue = nullptr;
    wl_registry* _registry = nullptr;
    wl_seat* _seat = nullptr;
    std::uint32_t _seatVersion = 0;
    wl_keyboard* _keyboard = nullptr;
    xdg_wm_base* _pinged = nullptr;
    xkb_context* _xkb = nullptr;
    xkb_keymap* _keymap = nullptr;
    xkb_state* _state = nullptr;
    // Keys a second, and milliseconds before the first repeat; rate 0: none.
    std::int32_t _repeatRate = 25;
    std::int32_t _repeatDelay = 600;
    std::uint32_t _repeatingKey = 0;
    int _repeatFd = -1;
    int _wakeFd = -1;
    int _closeFd = -1;
    Producer::KeyboardMouseCallback* _callback = nullptr;
    std::atomic<bool> _stopRequested{false};
};

} // namespace platform::wayland
