#include "WinePrefix.h"

#include <Process.h>
#include <TestTime.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace winetest {

namespace {
using namespace std::chrono_literals;
using testsupport::Process;

const char* const readyStamp = "/swapmeter-prefix-ready";

// Runs a wine tool on the prefix to its end; its status, or nothing at the deadline.
std::optional<testsupport::ExitStatus> runTool(std::vector<std::string> argv,
                                               const std::vector<std::pair<std::string, std::string>>& env,
                                               std::chrono::milliseconds timeout, std::string* stderrText = nullptr)
{
    // No DISPLAY: wineboot would show a progress window on it.
    Process tool({std::move(argv), env, {"DISPLAY", "LD_PRELOAD", "LD_LIBRARY_PATH"}});
    auto status = tool.waitFor(timeout);
    if (stderrText)
        *stderrText = tool.stderrText();
    return status;
}
} // namespace

WinePrefix& WinePrefix::forThisBinary()
{
    static WinePrefix prefix(std::string(SWAPMETER_WINE_PREFIXES) + "/wine-prefix-" +
                             std::filesystem::read_symlink("/proc/self/exe").filename().string());
    return prefix;
}

WinePrefix::WinePrefix(std::string path) : _path(std::move(path))
{
    std::filesystem::create_directories(std::filesystem::path(_path).parent_path());
    // Held until this process ends: tests of another run of this binary would
    // share the wineserver, and its end would take their programs with it.
    _lockFd = open((_path + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (_lockFd < 0 || flock(_lockFd, LOCK_EX) != 0)
        throw std::runtime_error("cannot lock " + _path + ".lock");
    if (!std::filesystem::exists(_path + readyStamp))
        make();
}

// Every WineProgram ends the server when its test ends, failed or not.
WinePrefix::~WinePrefix()
{
    if (_lockFd >= 0)
        close(_lockFd);
}

void WinePrefix::make()
{
    // A prefix without the stamp is what a killed run left half made.
    std::filesystem::remove_all(_path);
    const auto began = std::chrono::steady_clock::now();
    std::string errors;
    const auto status = runTool({SWAPMETER_WINEBOOT, "-i"}, environment(), testsupport::deadline(std::chrono::milliseconds(120s)), &errors);
    if (!status || !status->exitedWith(0)) {
        killServer();
        throw std::runtime_error("wineboot -i failed for " + _path + ": " + errors);
    }
    // wineboot returns before the server has written the registry out.
    killServer();
    const std::filesystem::path fonts = std::filesystem::path(_path) / "drive_c/windows/Fonts";
    std::filesystem::create_directories(fonts);
    std::filesystem::copy_file(SWAPMETER_WINE_FONT, fonts / "arial.ttf",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(_path + readyStamp) << "made by wineboot -i, with " SWAPMETER_WINE_FONT " as arial.ttf\n";
    _madeInSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::cout << "made the wine prefix " << _path << " in " << _madeInSeconds << " s\n";
}

std::vector<std::pair<std::string, std::string>> WinePrefix::environment() const
{
    return {{"WINEPREFIX", _path}, {"WINEDEBUG", "-all"}, {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
}

void WinePrefix::killServer() const
{
    runTool({SWAPMETER_WINESERVER, "-k"}, environment(), testsupport::deadline(std::chrono::milliseconds(10s)));
    runTool({SWAPMETER_WINESERVER, "-w"}, environment(), testsupport::deadline(std::chrono::milliseconds(30s)));
}

} // namespace winetest
