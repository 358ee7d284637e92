#include "ConnectionEnd.h"

#include "LostConnection.h"

#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::wayland {

namespace {

// HACK: libwayland gives a client no protocol error's message but through its
// log, so its lines are told apart by their format strings, which are
// libwayland's own and may change with a release: its line for a protocol
// error, and for one on an object the program had destroyed already (the
// interface, the object, the code and the compositor's message).
constexpr const char* errorOnObject = "%s@%u: error %d: %s\n";
constexpr const char* errorOnDestroyed = "[destroyed object]: error %d: %s\n";

struct ProtocolError {
    std::string interface; // empty: an object the program had destroyed
    int code = 0;
    std::string message;
};

std::mutex messagesMutex;
std::string lastMessage;
std::optional<ProtocolError> protocolError;

void keep(const char* format, va_list arguments)
{
    char text[1024];
    va_list copy;
    va_copy(copy, arguments);
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    std::string line = text;
    while (!line.empty() && line.back() == '\n')
        line.pop_back();

    std::optional<ProtocolError> error;
    if (std::strcmp(format, errorOnObject) == 0) {
        error.emplace();
        error->interface = va_arg(arguments, const char*);
        va_arg(arguments, unsigned int);
        error->code = va_arg(arguments, int);
        error->message = va_arg(arguments, const char*);
    } else if (std::strcmp(format, errorOnDestroyed) == 0) {
        error.emplace();
        error->code = va_arg(arguments, int);
        error->message = va_arg(arguments, const char*);
    }
    const std::lock_guard<std::mutex> lock(messagesMutex);
    lastMessage = line;
    if (error)
        protocolError = error;
}

std::optional<ProtocolError> loggedProtocolError()
{
    const std::lock_guard<std::mutex> lock(messagesMutex);
    return protocolError;
}

} // namespace

void keepLibraryMessages()
{
    wl_log_set_handler_client(keep);
}

std::string lastLibraryMessage()
{
    const std::lock_guard<std::mutex> lock(messagesMutex);
    return lastMessage;
}

std::string brokenConnection(wl_display* display, const std::string& where)
{
    std::optional<ProtocolError> error = loggedProtocolError();
    if (wl_display_get_error(display) == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        if (!error)
            error.emplace();
        error->code = static_cast<int>(wl_display_get_protocol_error(display, &interface, &id));
        error->interface = interface ? interface->name : "";
    }
    // Without EPROTO, a protocol error logged all the same: another thread
    // read the end of the connection while libwayland was reporting it (see below).
    if (!error)
        return "lost the connection to " + where;
    return where + " raised a protocol error and closed the connection: " +
           (error->interface.empty() ? std::string("an object the program had destroyed") : error->interface) +
           " error " + std::to_string(error->code) + (error->message.empty() ? "" : ": " + error->message);
}

void endForBrokenConnection(wl_display* display, const std::string& where)
{
    // HACK: libwayland records a protocol error only after it has logged it,
    // without its lock, and the end of the connection that follows, read by
    // another thread meanwhile, takes its place: the thread that read the end
    // waits a little for the error's report, so that the line names it.
    if (wl_display_get_error(display) != EPROTO && !loggedProtocolError())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    posix::endForLostConnection(brokenConnection(display, where));
}

} // namespace platform::wayland
