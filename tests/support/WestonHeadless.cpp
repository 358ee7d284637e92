/*
 * Runs weston with no real display and reads back what it draws. Both constructors end in launch,
 * which checks the needed programs before it starts weston on the socket wl-test. A screenshot
 * then runs two processes in turn: the screenshooter, as a client of this weston, leaves a PNG in
 * a fresh folder, and ImageMagick's convert makes of it the PPM that Image reads.
 */
#include "WestonHeadless.h"

#include "TestTime.h"

#include <dirent.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace testsupport {

namespace {
using namespace std::chrono_literals;
constexpr const char* westonPath = "/usr/bin/weston";
constexpr const char* shooterPath = "/usr/bin/weston-screenshooter";
constexpr const char* convertPath = "/usr/bin/convert";

// Empty when the folder cannot be opened or holds no such file. With several, the last that
// readdir returns wins, in no set order. A file named just ".png" does not count.
std::string firstPng(const std::string& folder)
{
    std::string found;
    if (DIR* directory = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
                found = folder + "/" + name;
        }
        closedir(directory);
    }
    return found;
}
} // namespace

WestonHeadless::WestonHeadless(int width, int height, int scale)
{
    launch({"--width=" + std::to_string(width), "--height=" + std::to_string(height),
            "--scale=" + std::to_string(scale)});
}

WestonHeadless::WestonHeadless(NoOutputs)
{
    launch({"--no-outputs"});
}

void WestonHeadless::launch(const std::vector<std::string>& outputOptions)
{
    // convert serves only screenshots, but a test without it is skipped here rather than failing
    // at its first shot.
    const std::string missing =
        missingProgram({{westonPath, "weston"}, {shooterPath, "weston"}, {convertPath, "imagemagick"}});
    if (!missing.empty())
        throw CompositorUnavailable(missing);
    // Without --idle-time=0 frame callbacks stop once the output idles; without
    // a renderer option nothing is drawn; --debug lets a client take screenshots.
    std::vector<std::string> argv = {westonPath, "--backend=headless-backend.so", "--socket=wl-test", "--idle-time=0",
                                     "--use-gl", westonConfig(runtimeDirectory()), "--debug"};
    argv.insert(argv.end(), outputOptions.begin(), outputOptions.end());
    start({argv, {{"XDG_RUNTIME_DIR", runtimeDirectory()}}, {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"}}, "wl-test",
          "weston (headless)");
}

Image WestonHeadless::screenshot()
{
    // The screenshooter names its file by the second it was taken: each shot gets a folder of its own.
    static int shots = 0;
    // The process id keeps apart test programs that share the scratch directory, the counter the
    // shots within one: weston-shot-4321-0, then weston-shot-4321-1.
    const std::string folder = scratchDirectory() + "/weston-shot-" + std::to_string(getpid()) + "-" +
                               std::to_string(shots++);
    std::filesystem::create_directories(folder);
    ProcessOptions shooter{{shooterPath}, clientEnvironment(), {"WAYLAND_SOCKET", "DISPLAY"}};
    // The screenshooter is given no output path, so its working directory decides where firstPng
    // finds the file.
    shooter.workingDirectory = folder;
    Process taking(shooter);
    const auto took = taking.waitFor(deadline(10s));
    const std::string png = firstPng(folder);
    if (!took || !took->exitedWith(0) || png.empty())
        throw std::runtime_error("weston-screenshooter took no screenshot: " + taking.stderrText());
    const std::string ppm = folder + "/shot.ppm";
    Process converting({{convertPath, png, "ppm:" + ppm}, {}, {}});
    const auto converted = converting.waitFor(deadline(10s));
    std::optional<Image> image = converted && converted->exitedWith(0) ? Image::readPpm(ppm) : std::nullopt;
    std::error_code ignored;
    // The pixels are in memory by now; the error code keeps a failed removal from throwing and
    // losing a good shot.
    std::filesystem::remove_all(folder, ignored);
    if (!image)
        throw std::runtime_error("ImageMagick could not turn " + png + " into a PPM: " + converting.stderrText());
    return *image;
}

} // namespace testsupport
