#include "ConnectionEnd.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform::wayland {

namespace {

// libwayland's line for a protocol error and for one on an object the
// program had destroyed already; their last argument is the compositor's message.
constexpr const char* errorOnObject = "%s@%u: error %d: %s\n";
constexpr const char* errorOnDestroyed = "[destroyed object]: error %d: %s\n";

std::mutex messagesMutex;
std::string lastMessage;
std::string protocolMessage;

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

    const char* message = nullptr;
    if (std::strcmp(format, errorOnObject) == 0) {
        va_arg(arguments, const char*);
        va_arg(arguments, unsigned int);
        va_arg(arguments, int);
        message = va_arg(arguments, const char*);
    } else if (std::strcmp(format, errorOnDestroyed) == 0) {
        va_arg(arguments, int);
        message = va_arg(arguments, const char*);
    }
    const std::lock_guard<std::mutex> lock(messagesMutex);
    lastMessage = line;
    if (message)
        protocolMessage = message;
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
    if (wl_display_get_error(display) != EPROTO)
        return "lost the connection to " + where;
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
    std::string message;
    {
        const std::lock_guard<std::mutex> lock(messagesMutex);
        message = protocolMessage;
    }
    return where + " raised a protocol error and closed the connection: " +
           (interface ? std::string(interface->name) : std::string("an object the program had destroyed")) +
           " error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

} // namespace platform::wayland
