/*
 * Takes a picture of a compositor's output by running grim as its client and reading back the PPM
 * file that grim wrote.
 */
#include "Screencopy.h"

#include "TestTime.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace testsupport {

namespace {
using namespace std::chrono_literals;
constexpr const char* grimPath = "/usr/bin/grim";
} // namespace

std::optional<Image> screencopy(const WaylandCompositor& compositor)
{
    if (!missingProgram({{grimPath, "grim"}}).empty())
        return std::nullopt;
    static int shots = 0;
    const std::string path =
        scratchDirectory() + "/screencopy-" + std::to_string(getpid()) + "-" + std::to_string(shots++) + ".ppm";
    Process grim({{grimPath, "-t", "ppm", path}, compositor.clientEnvironment(), {"WAYLAND_SOCKET", "DISPLAY"}});
    const auto took = grim.waitFor(deadline(10s));
    // A timeout or a nonzero exit leaves this empty, which throws below, after the file has been
    // removed.
    std::optional<Image> image = took && took->exitedWith(0) ? Image::readPpm(path) : std::nullopt;
    std::remove(path.c_str());
    if (!image)
        throw std::runtime_error("grim took no screenshot of " + compositor.name() + ": " + grim.stderrText());
    return image;
}

} // namespace testsupport
