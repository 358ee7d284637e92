// What the program asked of its Wayland compositor for its window, read from
// libwayland's own trace of its requests and events (WAYLAND_DEBUG=client, on
// the program's stderr): the size of every buffer it made, the buffer scale
// and viewport destination it set last, and the sizes the compositor
// configured. What went over the wire, not what the program says it drew.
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

inline ProtocolTrace readProtocolTrace(const std::string& stderrText)
{
    ProtocolTrace trace;
    std::istringstream lines(stderrText);
    std::string line;
    while (std::getline(lines, line)) {
        // libwayland's lines: "[1234.567]  -> interface@id.request(...)" for a
        // request, without the arrow for an event.
        if (line.empty() || line[0] != '[' || line.find("] ") == std::string::npos) {
            trace.programLines += line + "\n";
            continue;
        }
        const bool request = line.find("] -> ") != std::string::npos || line.find("]  -> ") != std::string::npos;
        const char* text = line.c_str();
        PixelSize size;
        const char* at = nullptr;
        if (request && (at = std::strstr(text, ".create_buffer(new id wl_buffer@")) &&
            std::sscanf(at, ".create_buffer(new id wl_buffer@%*u, %*d, %d, %d", &size.width, &size.height) == 2)
            trace.buffers.push_back(size);
        else if (request && (at = std::strstr(text, ".create_immed(new id wl_buffer@")) &&
                 std::sscanf(at, ".create_immed(new id wl_buffer@%*u, %d, %d", &size.width, &size.height) == 2)
            trace.buffers.push_back(size);
        else if (request && std::strstr(text, "zwp_linux_buffer_params_v1@") && (at = std::strstr(text, ".create(")) &&
                 std::sscanf(at, ".create(%d, %d", &size.width, &size.height) == 2)
            trace.buffers.push_back(size);
        else if (request && (at = std::strstr(text, ".set_buffer_scale(")))
            std::sscanf(at, ".set_buffer_scale(%d", &trace.bufferScale);
        else if (request && (at = std::strstr(text, ".set_destination(")) &&
                 std::sscanf(at, ".set_destination(%d, %d", &size.width, &size.height) == 2)
            trace.destination = size.width > 0 ? std::optional<PixelSize>(size) : std::nullopt;
        else if (!request && (at = std::strstr(text, "xdg_toplevel@")) && (at = std::strstr(at, ".configure(")) &&
                 std::sscanf(at, ".configure(%d, %d", &size.width, &size.height) == 2)
            trace.configures.push_back(size);
    }
    return trace;
}

} // namespace e2e
