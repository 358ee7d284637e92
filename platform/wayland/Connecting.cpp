/*
 * Waits for a compositor's answer up to a deadline, and words the reasons why a connection fails.
 * roundtripWithin sends a sync request and runs libwayland's prepare, flush, poll, read and
 * dispatch steps itself until the callback sets a flag, the connection fails or the time is up.
 * The other functions only build text from a result, an errno value or the environment, and leave
 * the printing to their caller.
 */
#include "Connecting.h"

#include "Descriptors.h"
#include "Watchdog.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace platform::wayland {

namespace {
void synced(void* data, wl_callback*, std::uint32_t)
{
    *static_cast<bool*>(data) = true;
}
constexpr wl_callback_listener syncListener{synced};
} // namespace

Roundtrip roundtripWithin(wl_display* display, std::chrono::milliseconds bound)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + bound;
    bool done = false;
    wl_callback* sync = wl_display_sync(display);
    if (!sync)
        return Roundtrip::failed;
    wl_callback_add_listener(sync, &syncListener, &done);
    Roundtrip result = Roundtrip::answered;
    while (!done) {
        // Non-zero means events are already queued: they are dispatched first, since the awaited
        // answer may be among them and poll would wait for data that has already come.
        if (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) {
                result = Roundtrip::failed;
                break;
            }
            continue;
        }
        // EAGAIN means the socket is full and requests remain unsent, so poll below waits for room
        // to write as well.
        const int flushed = wl_display_flush(display);
        if (flushed < 0 && errno != EAGAIN) {
            // A prepared read must end in a read or a cancel, on each way out of this pass.
            wl_display_cancel_read(display);
            result = Roundtrip::failed;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fd{wl_display_get_fd(display), static_cast<short>(POLLIN | (flushed < 0 ? POLLOUT : 0)), 0};
        // Less than a whole millisecond left counts as 0 and ends as silent; a negative timeout
        // would make poll wait without end.
        const int ready = left.count() > 0 ? poll(&fd, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) {
            wl_display_cancel_read(display);
            continue;
        }
        if (ready <= 0) {
            wl_display_cancel_read(display);
            result = ready == 0 ? Roundtrip::silent : Roundtrip::failed;
            break;
        }
        if (!(fd.revents & (POLLIN | POLLHUP | POLLERR))) {
            wl_display_cancel_read(display); // only writable: flush again
            continue;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
            result = Roundtrip::failed;
            break;
        }
    }
    // The callback holds a pointer to the local flag, so it goes before the return; errno is
    // restored because the caller reads the cause from it.
    const int cause = errno;
    wl_callback_destroy(sync);
    errno = cause;
    return result;
}

std::string notConnected(int cause, const std::string& displayName, const std::string& said)
{
    const std::string shortage = posix::descriptorShortage();
    return "cannot open the Wayland display '" + displayName + "': " +
           (!shortage.empty() ? shortage
            : !said.empty()   ? said
                              : std::string(std::strerror(cause)) + " (is a compositor running there?)");
}

std::string unanswered(Roundtrip answer, int cause, const std::string& displayName, const std::string& where)
{
    if (answer == Roundtrip::silent)
        return "cannot open the Wayland display '" + displayName +
               "': the compositor accepted the connection but did not answer within " +
               std::to_string(posix::serverAnswerBound.count()) + " s (is it stopped?)";
    return "cannot talk to " + where + ": " +
           (cause == EPIPE || cause == ECONNRESET ? std::string("it closed the connection")
                                                  : std::string(std::strerror(cause)));
}

std::string runtimeDirectoryFault(const std::string& displayName)
{
    // An absolute path names the socket by itself, so XDG_RUNTIME_DIR does not matter.
    if (!displayName.empty() && displayName.front() == '/')
        return {};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return "XDG_RUNTIME_DIR is not set, so its socket cannot be found";
    if (*runtime != '/')
        return "XDG_RUNTIME_DIR ('" + std::string(runtime) + "') is not an absolute path, so its socket cannot be found";
    return {};
}

} // namespace platform::wayland
