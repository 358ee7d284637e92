// What the end-to-end tests know of the program they run: its path, the line
// it prints on a display without swap control, how to preload the simulated
// display into it, and its output as lines.
#pragma once

#include <Process.h>

#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace e2e {

inline const char* const programPath = SWAPMETER_BINARY;

inline const char* const unpacedLine =
    "swapmeter: this display offers no swap control (GLX_EXT_swap_control, GLX_MESA_swap_control, "
    "GLX_SGI_swap_control); frames are not paced\n";

// LD_PRELOAD for the simulated display: in a sanitizer build its runtime first.
inline std::string simDisplayPreload()
{
    const std::string first = SWAPMETER_SIMDISPLAY_PRELOAD_FIRST;
    return first.empty() ? SWAPMETER_SIMDISPLAY_LIBRARY : first + ":" + SWAPMETER_SIMDISPLAY_LIBRARY;
}

// A log path for the simulated display no earlier run has used.
inline std::string freshLogPath(const std::string& prefix, const std::string& name)
{
    static int counter = 0;
    const std::string path = testsupport::scratchDirectory() + "/" + prefix + "-" + name + "-" +
                             std::to_string(getpid()) + "-" + std::to_string(counter++) + ".log";
    unlink(path.c_str());
    return path;
}

// What the program printed, a line each, without their newlines.
inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace e2e
