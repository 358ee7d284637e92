#include "PhocHeadless.h"

#include <fstream>

namespace testsupport {

namespace {
constexpr const char* phocPath = "/usr/bin/phoc";
} // namespace

PhocHeadless::PhocHeadless(int width, int height, double scale)
{
    const std::string missing = missingProgram({{phocPath, "phoc"}});
    if (!missing.empty())
        throw CompositorUnavailable(missing);
    // Its output's mode and scale, and no XWayland, which it would start
    // on the first free X display of the machine.
    const std::string config = runtimeDirectory() + "/phoc.ini";
    std::ofstream(config) << "[core]\nxwayland=false\n"
                          << "[output:HEADLESS-1]\nmode=" << width << "x" << height << "\nscale=" << scale << "\n";
    // Its settings in memory, not in a dconf database under the runtime directory.
    start({{phocPath, "--config", config},
           {{"XDG_RUNTIME_DIR", runtimeDirectory()}, {"WLR_BACKENDS", "headless"}, {"WLR_LIBINPUT_NO_DEVICES", "1"},
            {"WLR_RENDERER", "pixman"}, {"GSETTINGS_BACKEND", "memory"}, {"HOME", runtimeDirectory()}},
           {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"}},
          "", "phoc (headless)");
}

} // namespace testsupport
