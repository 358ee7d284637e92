#include "OutsideText.h"

#include <algorithm>
#include <cstdio>

namespace platform {

const char* const droppedLinesNote =
    "lines are coming faster than ten a second; further ones are dropped until they slow down";

namespace {
std::string escaped(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            shown += code;
        } else {
            shown += c;
        }
    }
    return shown;
}

// Not inside a UTF-8 sequence: back to the byte that begins one.
std::size_t characterStart(const std::string& text, std::size_t at)
{
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}
} // namespace

std::string shownLine(const std::string& text, std::size_t limit)
{
    const std::string shown = escaped(text);
    if (shown.size() <= limit)
        return shown;
    // Two thirds from the start, one from the end: what a line quotes comes
    // early, its cause last.
    const std::size_t head = characterStart(shown, limit * 2 / 3);
    const std::size_t tail = characterStart(shown, shown.size() - limit / 3);
    return shown.substr(0, head) + " … " + std::to_string(tail - head) + " bytes left out … " + shown.substr(tail);
}

std::string strayLineMessage(const std::string& line, const char* unnamedWriter)
{
    std::string text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos)
        return {};
    // How each library begins its lines: Mesa's loader and GLX ("libGL error:",
    // "MESA-LOADER:"), its option parser ("ATTENTION: default value of option
    // vblank_mode overridden by environment."), its drivers (zink, lavapipe).
    static const char* const mesa[] = {"libGL", "libEGL", "MESA", "Mesa", "ATTENTION:", "EGL", "glx:",
                                       "ZINK", "zink", "WARNING: lavapipe", "LLVM", "pci id for fd",
                                       "DRI", "radv", "intel", "anv"};
    for (const char* prefix : mesa)
        if (startsWith(text, prefix))
            return "Mesa: " + text;
    // A library that names itself first is named once.
    for (const char* name : {"Fontconfig", "Xlib", "xkbcommon", "OpenSceneGraph"}) {
        if (startsWith(text, name)) {
            std::string rest = text.substr(std::string(name).size());
            while (!rest.empty() && (rest.front() == ':' || rest.front() == ' '))
                rest.erase(rest.begin());
            return std::string(name) + ": " + rest;
        }
    }
    return std::string(unnamedWriter) + ": " + text;
}

std::string LineFilter::admit(const std::string& line, Clock::time_point now)
{
    if (_printed.count(line) != 0)
        return {};
    if (_started) {
        const double seconds = std::chrono::duration<double>(now - _last).count();
        _tokens = std::min(burst, _tokens + std::max(0.0, seconds) * perSecond);
    }
    _started = true;
    _last = now;
    if (_tokens < 1) {
        if (_dropping)
            return {};
        _dropping = true;
        return droppedLinesNote;
    }
    // Slowed down enough to have a burst's worth again: the flood is over.
    if (_tokens >= burst)
        _dropping = false;
    _tokens -= 1;
    if (_printed.size() < remembered)
        _printed.insert(line);
    return line;
}

} // namespace platform
