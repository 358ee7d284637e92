/*
 * Collects the window's xdg-shell events on a queue of its own until another thread takes them. A
 * toplevel configure stores a size, and the surface configure after it joins size and serial into
 * _configure for takeConfigure(), all under the mutex. Close requests go through an eventfd
 * instead, so that a thread can poll for them. open() must succeed before take() and listenTo(),
 * whose events need the queue and the descriptor.
 */
#include "ShellEvents.h"

#include "Descriptors.h"

#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::wayland {

// On whichever thread dispatches the queue.
struct ShellListeners {
    // The pong is only buffered here and leaves with a later flush of the connection.
    static void ping(void*, xdg_wm_base* wmBase, std::uint32_t serial) { xdg_wm_base_pong(wmBase, serial); }
    static constexpr xdg_wm_base_listener wmBase{ping};

    static void surfaceConfigure(void* data, xdg_surface*, std::uint32_t serial)
    {
        auto* s = static_cast<ShellEvents*>(data);
        const std::lock_guard<std::mutex> lock(s->_mutex);
        // Overwrites a configure nobody took: after 800x600 with serial 7 and 1024x768 with serial
        // 8, only the second is handed over. Acknowledging the latest serial covers the earlier
        // ones.
        s->_configure = ShellEvents::Configure{s->_toplevelWidth, s->_toplevelHeight, serial};
        s->_configuredOnce = true;
    }
    static constexpr xdg_surface_listener surface{surfaceConfigure};

    // The size comes first; the xdg_surface configure that follows makes it the window's to take.
    static void toplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*)
    {
        auto* s = static_cast<ShellEvents*>(data);
        const std::lock_guard<std::mutex> lock(s->_mutex);
        // Either may be 0, by which xdg-shell leaves that dimension to the client; it is passed on
        // unchanged.
        s->_toplevelWidth = width;
        s->_toplevelHeight = height;
    }
    static void toplevelClose(void* data, xdg_toplevel*)
    {
        // The program decides when the window goes: the keyboard thread hands
        // the request on as the toolkit's shutdown.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(static_cast<ShellEvents*>(data)->_closeFd, &one, sizeof one);
    }
    // xdg_wm_base is bound at version 1: the later events never come.
    static constexpr xdg_toplevel_listener toplevel{toplevelConfigure, toplevelClose, nullptr, nullptr};
};

ShellEvents::~ShellEvents()
{
    if (_closeFd >= 0)
        ::close(_closeFd);
}

bool ShellEvents::open(wl_display* display, std::string& error)
{
    // Non-blocking, so that takeCloseRequests() returns at once when none waits.
    _closeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (_closeFd < 0) {
        const std::string shortage = posix::descriptorShortage();
        error = "cannot make the window's close-request eventfd: " +
                (shortage.empty() ? std::string(std::strerror(errno)) : shortage);
        return false;
    }
    _queue.reset(wl_display_create_queue(display));
    return true;
}

void ShellEvents::take(xdg_wm_base* wmBase)
{
    // Objects made from wmBase inherit its queue, so this must come before the xdg_surface and
    // xdg_toplevel are created.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wmBase), _queue.get());
    xdg_wm_base_add_listener(wmBase, &ShellListeners::wmBase, this);
}

void ShellEvents::listenTo(xdg_surface* surface, xdg_toplevel* toplevel)
{
    // Both listeners must be in place before the queue is next dispatched, since libwayland drops
    // events for an object without one.
    xdg_surface_add_listener(surface, &ShellListeners::surface, this);
    xdg_toplevel_add_listener(toplevel, &ShellListeners::toplevel, this);
}

std::optional<ShellEvents::Configure> ShellEvents::takeConfigure()
{
    const std::lock_guard<std::mutex> lock(_mutex);
    return std::exchange(_configure, std::nullopt);
}

bool ShellEvents::configuredOnce() const
{
    const std::lock_guard<std::mutex> lock(_mutex);
    return _configuredOnce;
}

bool ShellEvents::takeCloseRequests()
{
    std::uint64_t requests = 0;
    // One read empties the counter, so three requests give a single true; with none waiting the
    // read fails and the result is false.
    return read(_closeFd, &requests, sizeof requests) == sizeof requests && requests > 0;
}

void ShellEvents::cutConnection(wl_display* display)
{
    // Set before the shutdown, so that a thread woken by the broken connection finds the flag
    // already up.
    _cut.store(true);
    // Wakes threads waiting on the socket but leaves the descriptor open: the wl_display still
    // owns it, and closing it here would let its number be reused.
    shutdown(wl_display_get_fd(display), SHUT_RDWR);
}

} // namespace platform::wayland
