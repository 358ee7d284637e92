#include "SeatKeyboard.h"

#include "ConnectionEnd.h"
#include "Descriptors.h"
#include "KeySymTranslation.h"
#include "ShellEvents.h"

#include <Producer/KeyboardMouseCallback.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace platform::wayland {

namespace {
// evdev key codes, which wl_keyboard sends, are xkb's less 8.
constexpr std::uint32_t evdevToXkb = 8;
// How long a frame loop told to end may take to do so before its swap is
// taken to be one that waits for a frame callback that will not come. A shown
// window's frame ends well within it.
constexpr std::chrono::milliseconds closeGrace{100};

std::string withShortage(const std::string& failure)
{
    const std::string shortage = posix::descriptorShortage();
    return failure + ": " + (shortage.empty() ? std::string(std::strerror(errno)) : shortage);
}
} // namespace

// The seat's and the keyboard's events, on the keyboard thread's queue.
struct SeatKeyboardListeners {
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version)
    {
        auto* k = static_cast<SeatKeyboard*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) != 0 || k->_seat)
            return;
        // Version 4 brings the repeat rate, 3 the keyboard's release.
        k->_seatVersion = std::min(version, 5u);
        k->_seat.reset(static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, k->_seatVersion)));
        wl_seat_add_listener(k->_seat.get(), &seat, k);
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener registry{global, globalRemove};

    static void capabilities(void* data, wl_seat*, std::uint32_t capabilities)
    {
        static_cast<SeatKeyboard*>(data)->takeKeyboard(capabilities & WL_SEAT_CAPABILITY_KEYBOARD);
    }
    static void seatName(void*, wl_seat*, const char*) {}
    static constexpr wl_seat_listener seat{capabilities, seatName};

    static void keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size)
    {
        auto* k = static_cast<SeatKeyboard*>(data);
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
            void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (text != MAP_FAILED) {
                xkb_keymap* keymap = xkb_keymap_new_from_buffer(k->_xkb.get(), static_cast<const char*>(text),
                                                                strnlen(static_cast<const char*>(text), size),
                                                                XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
                munmap(text, size);
                if (keymap) {
                    k->stopRepeating();
                    k->_state.reset();
                    k->_keymap.reset(keymap);
                    k->_state.reset(xkb_state_new(keymap));
                }
            }
        }
        close(fd);
    }
    static void enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
    static void leave(void* data, wl_keyboard*, std::uint32_t, wl_surface*)
    {
        static_cast<SeatKeyboard*>(data)->stopRepeating();
    }
    static void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state)
    {
        auto* k = static_cast<SeatKeyboard*>(data);
        const std::uint32_t keycode = key + evdevToXkb;
        const bool press = state == WL_KEYBOARD_KEY_STATE_PRESSED;
        k->deliver(keycode, press);
        if (press)
            k->startRepeating(keycode);
        else if (keycode == k->_repeatingKey)
            k->stopRepeating();
    }
    static void modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                          std::uint32_t locked, std::uint32_t group)
    {
        auto* k = static_cast<SeatKeyboard*>(data);
        if (k->_state)
            xkb_state_update_mask(k->_state.get(), depressed, latched, locked, 0, 0, group);
    }
    static void repeatInfo(void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay)
    {
        auto* k = static_cast<SeatKeyboard*>(data);
        k->_repeatRate = rate;
        k->_repeatDelay = delay;
    }
    static constexpr wl_keyboard_listener keyboard{keymap, enter, leave, key, modifiers, repeatInfo};
};

void SeatKeyboard::ReleaseKeyboard::operator()(wl_keyboard* keyboard) const
{
    seatVersion >= 3 ? wl_keyboard_release(keyboard) : wl_keyboard_destroy(keyboard);
}

std::unique_ptr<SeatKeyboard> SeatKeyboard::open(wl_display* display, const std::string& where,
                                                 ShellEvents::KeyboardLoan shell, std::string& error)
{
    wl_event_queue* queue = shell->queue();
    std::unique_ptr<SeatKeyboard> k(new SeatKeyboard(std::move(shell)));
    k->_display = display;
    k->_where = where;
    k->_queue = queue;
    k->_xkb.reset(xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                                  XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
    k->_repeatFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    k->_wakeFd = eventfd(0, EFD_CLOEXEC);
    if (!k->_xkb || k->_repeatFd < 0 || k->_wakeFd < 0) {
        error = withShortage("cannot make the keyboard thread's keymap context, repeat timer and wake-up eventfd");
        return nullptr;
    }
    auto* onQueue = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(onQueue), k->_queue);
    k->_registry.reset(wl_display_get_registry(onQueue));
    wl_proxy_wrapper_destroy(onQueue);
    wl_registry_add_listener(k->_registry.get(), &SeatKeyboardListeners::registry, k.get());
    // The seat, then its capabilities and keyboard, then the keymap.
    for (int i = 0; i < 3; ++i)
        if (wl_display_roundtrip_queue(display, k->_queue) < 0) {
            error = brokenConnection(display, where) + " while finding its keyboard";
            return nullptr;
        }
    // Without a seat (a headless compositor) the thread still hands on the
    // close request and answers pings; a seat that comes later is taken then.
    return k;
}

SeatKeyboard::~SeatKeyboard()
{
    if (_repeatFd >= 0)
        close(_repeatFd);
    if (_wakeFd >= 0)
        close(_wakeFd);
}

// Whenever the seat gains a keyboard (one plugged, or a virtual one added for
// typed input) it is taken anew, and released when the seat loses it. A seat
// that keeps its keyboard while other devices come and go (kwin's, when a
// client adds a fake-input device) keeps the one taken: a new one would get
// no keys until the focus moves.
void SeatKeyboard::takeKeyboard(bool available)
{
    if (available == static_cast<bool>(_keyboard))
        return;
    stopRepeating();
    _keyboard.reset();
    if (available) {
        _keyboard = {wl_seat_get_keyboard(_seat.get()), {_seatVersion}};
        wl_keyboard_add_listener(_keyboard.get(), &SeatKeyboardListeners::keyboard, this);
    }
}

void SeatKeyboard::deliver(std::uint32_t keycode, bool press) const
{
    if (!_callback || !_state || _stopRequested.load())
        return;
    deliverKey(*_callback, keysyms::translateKeySym(xkb_state_key_get_one_sym(_state.get(), keycode)), press);
}

void SeatKeyboard::startRepeating(std::uint32_t keycode)
{
    if (_repeatRate <= 0 || !_keymap || !xkb_keymap_key_repeats(_keymap.get(), keycode))
        return;
    _repeatingKey = keycode;
    const long interval = 1000 / _repeatRate;
    itimerspec timer{};
    timer.it_value.tv_sec = _repeatDelay / 1000;
    timer.it_value.tv_nsec = static_cast<long>(_repeatDelay % 1000) * 1000000L;
    timer.it_interval.tv_sec = interval / 1000;
    timer.it_interval.tv_nsec = (interval % 1000) * 1000000L;
    if (timer.it_value.tv_sec == 0 && timer.it_value.tv_nsec == 0)
        timer.it_value.tv_nsec = 1; // a delay of 0 repeats at once; zero would disarm
    timerfd_settime(_repeatFd, 0, &timer, nullptr);
}

void SeatKeyboard::stopRepeating()
{
    _repeatingKey = 0;
    const itimerspec disarmed{};
    timerfd_settime(_repeatFd, 0, &disarmed, nullptr);
}

// As X11's autorepeat: a release and a press for each repeat.
void SeatKeyboard::deliverRepeats()
{
    std::uint64_t expirations = 0;
    if (read(_repeatFd, &expirations, sizeof expirations) != sizeof expirations || !_repeatingKey)
        return;
    for (std::uint64_t i = 0; i < expirations && !_stopRequested.load(); ++i) {
        deliver(_repeatingKey, false);
        deliver(_repeatingKey, true);
    }
}

void SeatKeyboard::deliverCloseRequests()
{
    if (!_shell->takeCloseRequests() || !_callback || _stopRequested.load())
        return;
    _callback->shutdown();
    if (!_cutAt)
        _cutAt = std::chrono::steady_clock::now() + closeGrace;
}

bool SeatKeyboard::cutWhenOverdue()
{
    if (!_cutAt || std::chrono::steady_clock::now() < *_cutAt || _stopRequested.load())
        return false;
    // HACK: Mesa's eglSwapBuffers waits, with no timeout, for the frame
    // callback of the frame before, which a compositor sends only for a
    // surface it shows (sway's on another workspace gets none): only a broken
    // connection ends that wait. The program was told to end already.
    _shell->cutConnection(_display);
    return true;
}

void SeatKeyboard::lostConnection() const
{
    endForBrokenConnection(_display, _where);
}

void SeatKeyboard::run(Producer::KeyboardMouseCallback* callback)
{
    _callback = callback;
    for (;;) {
        // Another thread (the frame loop's) reads the same connection: the
        // queue's events are read in the way that allows it.
        while (wl_display_prepare_read_queue(_display, _queue) != 0)
            if (wl_display_dispatch_queue_pending(_display, _queue) < 0)
                lostConnection();
        if (wl_display_flush(_display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(_display);
            lostConnection();
        }
        pollfd fds[4] = {{wl_display_get_fd(_display), POLLIN, 0},
                         {_wakeFd, POLLIN, 0},
                         {_repeatFd, POLLIN, 0},
                         {_shell->closeFd(), POLLIN, 0}};
        int timeoutMs = -1;
        if (_cutAt)
            timeoutMs = static_cast<int>(std::max<long long>(
                0, std::chrono::ceil<std::chrono::milliseconds>(*_cutAt - std::chrono::steady_clock::now()).count()));
        if (poll(fds, 4, timeoutMs) < 0) {
            wl_display_cancel_read(_display);
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents) {
            if (wl_display_read_events(_display) < 0)
                lostConnection();
        } else {
            wl_display_cancel_read(_display);
        }
        if (fds[1].revents & POLLIN)
            return;
        if (wl_display_dispatch_queue_pending(_display, _queue) < 0)
            lostConnection();
        if (fds[2].revents & POLLIN)
            deliverRepeats();
        if (fds[3].revents & POLLIN)
            deliverCloseRequests();
        if (cutWhenOverdue())
            break;
    }
    // The connection is cut: nothing more comes, and the frame loop ends; wait for stop().
    pollfd wake{_wakeFd, POLLIN, 0};
    while (poll(&wake, 1, -1) < 0 && errno == EINTR) {
    }
}

void SeatKeyboard::stop()
{
    _stopRequested.store(true);
    const std::uint64_t one = 1;
    // A failed write cannot happen on an eventfd below its maximum count.
    [[maybe_unused]] const ssize_t written = write(_wakeFd, &one, sizeof one);
}

} // namespace platform::wayland
