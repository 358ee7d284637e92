/*
 * Starts sway on its headless backend and drives it with two command line tools. The constructor
 * checks for the programs, writes a configuration into the runtime directory, waits in start()
 * until clients are served, and then finds the IPC socket. command() talks to that socket, while
 * type() runs wtype as a client on the Wayland socket.
 */
#include "SwayHeadless.h"

#include "TestTime.h"

#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {
using namespace std::chrono_literals;
constexpr const char* swayPath = "/usr/bin/sway";
constexpr const char* swaymsgPath = "/usr/bin/swaymsg";
constexpr const char* wtypePath = "/usr/bin/wtype";
} // namespace

SwayHeadless::SwayHeadless(int width, int height, int hz) : WaylandCompositor(NobodyUnderRoot{})
{
    const std::string missing =
        missingProgramAsNobody({{swayPath, "sway"}, {swaymsgPath, "sway"}, {wtypePath, "wtype"}});
    if (!missing.empty())
        throw CompositorUnavailable(missing);
    // A configuration of our own, where sway (as nobody) can read it: no bar,
    // no borders, no XWayland, and the output's mode.
    const std::string config = runtimeDirectory() + "/config";
    {
        // The block closes the stream, so the whole text is on disk before sway reads it.
        std::ofstream out(config);
        out << "output HEADLESS-1 mode --custom " << width << "x" << height << "@" << hz << "Hz\n"
            << "default_border none\n"
            << "xwayland disable\n";
    }
    if (underRoot() && chown(config.c_str(), nobody, nogroup) != 0)
        throw CompositorUnavailable("cannot hand sway's configuration to nobody");
    start({asNobodyUnderRoot({swayPath, "-c", config}),
           {{"XDG_RUNTIME_DIR", runtimeDirectory()}, {"WLR_BACKENDS", "headless"}, {"WLR_LIBINPUT_NO_DEVICES", "1"},
            {"WLR_RENDERER", "pixman"}, {"HOME", runtimeDirectory()}},
           {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY", "SWAYSOCK", "I3SOCK"}},
          "", "sway (headless)");
    if (DIR* directory = opendir(runtimeDirectory().c_str())) {
        // The socket's full name holds ids not known beforehand, so the prefix decides.
        while (const dirent* entry = readdir(directory))
            if (std::string(entry->d_name).rfind("sway-ipc.", 0) == 0)
                _ipcSocket = runtimeDirectory() + "/" + entry->d_name;
        closedir(directory);
    }
    if (_ipcSocket.empty())
        throw CompositorUnavailable("sway made no IPC socket in " + runtimeDirectory());
}

bool SwayHeadless::command(const std::vector<std::string>& arguments, std::string* output)
{
    // The socket is named outright because swaymsg inherits the test's environment, where SWAYSOCK
    // may point to another sway.
    std::vector<std::string> argv = {swaymsgPath, "-s", _ipcSocket};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Process swaymsg({argv, {}, {}});
    const auto status = swaymsg.waitFor(deadline(10s));
    // Filled on failure and timeout too, with whatever was printed.
    if (output)
        *output = swaymsg.stdoutText();
    return status && status->exitedWith(0);
}

bool SwayHeadless::type(const std::vector<std::string>& arguments)
{
    // A client learns of the new keyboard only after wtype has added it: its
    // keys wait until the client can have taken that keyboard.
    std::vector<std::string> argv = {wtypePath, "-s", std::to_string(deadline(300ms).count())};
    // wtype works through its arguments in order, so the sleep comes before the keys: {"-k",
    // "Escape"} runs as "-s 300 -k Escape" when the deadline is not stretched.
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Process wtype({argv, clientEnvironment(), {"WAYLAND_SOCKET", "DISPLAY"}});
    const auto status = wtype.waitFor(deadline(20s));
    return status && status->exitedWith(0);
}

} // namespace testsupport
