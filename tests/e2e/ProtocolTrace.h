// What the program asked of its Wayland compositor for its window, read from
// libwayland's own trace of its requests and events (WAYLAND_DEBUG=client, on
// the program's stderr): the size of every buffer it made, the buffer scale
// and viewport destination it set last, whether it asked for fullscreen, and
// the sizes the compositor configured. What went over the wire, not what the
// program says it drew.
#pragma once

#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

struct PixelSize {
    int width = 0;
    int height = 0;
};

inline bool operator==(const PixelSize& a, const PixelSize& b)
{
    return a.width == b.width && a.height == b.height;
}

inline std::ostream& operator<<(std::ostream& out, const PixelSize& size)
{
    return out << size.width << "x" << size.height;
}

struct ProtocolTrace {
    // wl_shm_pool.create_buffer, or linux-dmabuf's create and create_immed, in order.
    std::vector<PixelSize> buffers;
    int bufferScale = 1; // wl_surface.set_buffer_scale
    std::optional<PixelSize> destination; // wp_viewport.set_destination; nothing while unset
    std::vector<PixelSize> configures; // xdg_toplevel.configure
    bool fullscreen = false; // xdg_toplevel.set_fullscreen asked, unset_fullscreen not since
    // The program's own lines, libwayland's left out.
    std::string programLines;

    std::string describe() const
    {
        std::ostringstream out;
        out << buffers.size() << " buffers (";
        for (std::size_t i = 0; i < buffers.size(); ++i)
            out << (i ? " " : "") << buffers[i];
        out << "), buffer scale " << bufferScale << ", viewport destination ";
        if (destination)
            out << *destination;
        else
            out << "unset";
        out << ", configures";
        for (const PixelSize& size : configures)
            out << " " << size;
        return out.str();
    }
};

// One line of libwayland's trace: "[  1234.567] -> wl_surface@3.attach(...)"
// for a request, without the arrow for an event; since 1.23 the object reads
// "wl_surface#3", and the event queue's name, where it has one, comes after
// the time: "[  1234.567] {mesa egl surface queue}  -> wl_surface#3...".
struct TraceLine {
    bool request = false;
    std::string interface;
    std::string message;
    std::string arguments; // between the parentheses
};

// Nothing for a line that is not one of a delivered request or event (the
// program's own, or libwayland's for an event it discarded).
inline std::optional<TraceLine> readTraceLine(const std::string& line)
{
    std::size_t at = line.find("] ");
    if (line.empty() || line[0] != '[' || at == std::string::npos)
        return std::nullopt;
    at += 2;
    if (line.compare(at, 1, "{") == 0) {
        at = line.find("} ", at);
        if (at == std::string::npos)
            return std::nullopt;
        at += 2;
    }
    TraceLine read;
    at = line.find_first_not_of(' ', at);
    if (at != std::string::npos && line.compare(at, 3, "-> ") == 0) {
        read.request = true;
        at = line.find_first_not_of(' ', at + 3);
    }
    const std::size_t separator = line.find_first_of("@#", at);
    const std::size_t dot = line.find('.', separator);
    const std::size_t open = line.find('(', dot);
    const std::size_t close = line.rfind(')');
    if (at == std::string::npos || separator == std::string::npos || dot == std::string::npos ||
        open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    read.interface = line.substr(at, separator - at);
    if (read.interface.empty() || read.interface.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") !=
                                      std::string::npos)
        return std::nullopt;
    read.message = line.substr(dot + 1, open - dot - 1);
    read.arguments = line.substr(open + 1, close - open - 1);
    return read;
}

inline ProtocolTrace readProtocolTrace(const std::string& stderrText)
{
    ProtocolTrace trace;
    std::istringstream lines(stderrText);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] != '[' || line.find("] ") == std::string::npos) {
            trace.programLines += line + "\n";
            continue;
        }
        const std::optional<TraceLine> read = readTraceLine(line);
        if (!read)
            continue;
        const char* arguments = read->arguments.c_str();
        const std::string& message = read->message;
        PixelSize size;
        if (!read->request) {
            if (read->interface == "xdg_toplevel" && message == "configure" &&
                std::sscanf(arguments, "%d, %d", &size.width, &size.height) == 2)
                trace.configures.push_back(size);
        } else if (message == "create_buffer" &&
                   std::sscanf(arguments, "new id wl_buffer%*[@#]%*u, %*d, %d, %d", &size.width, &size.height) == 2)
            trace.buffers.push_back(size); // wl_shm_pool's
        else if (message == "create_immed" &&
                 std::sscanf(arguments, "new id wl_buffer%*[@#]%*u, %d, %d", &size.width, &size.height) == 2)
            trace.buffers.push_back(size);
        else if (read->interface == "zwp_linux_buffer_params_v1" && message == "create" &&
                 std::sscanf(arguments, "%d, %d", &size.width, &size.height) == 2)
            trace.buffers.push_back(size);
        else if (message == "set_buffer_scale")
            std::sscanf(arguments, "%d", &trace.bufferScale);
        else if (message == "set_destination" && std::sscanf(arguments, "%d, %d", &size.width, &size.height) == 2)
            trace.destination = size.width > 0 ? std::optional<PixelSize>(size) : std::nullopt;
        else if (read->interface == "xdg_toplevel" && (message == "set_fullscreen" || message == "unset_fullscreen"))
            trace.fullscreen = message == "set_fullscreen";
    }
    return trace;
}

} // namespace e2e
