#include "WinePrefix.h"

#include <FontconfigLookup.h>
#include <Process.h>
#include <TestTime.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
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

// The name of a prefix's lock file, in a folder made for it.
std::string lockFileOf(const std::string& prefix)
{
    std::filesystem::create_directories(std::filesystem::path(prefix).parent_path());
    return prefix + ".lock";
}

std::unique_ptr<WinePrefix> thisBinarysPrefix;
std::string thisBinarysFailure;
} // namespace

WinePrefix::Tools WinePrefix::Tools::configured()
{
    return {SWAPMETER_WINEBOOT, SWAPMETER_WINESERVER};
}

WinePrefix& WinePrefix::forThisBinary()
{
    // Not made again after a failure: each test would wait for wineboot anew
    // and fail alike.
    if (!thisBinarysPrefix && thisBinarysFailure.empty()) {
        try {
            thisBinarysPrefix = std::make_unique<WinePrefix>(
                std::string(SWAPMETER_WINE_PREFIXES) + "/wine-prefix-" +
                std::filesystem::read_symlink("/proc/self/exe").filename().string());
        } catch (const std::exception& e) {
            thisBinarysFailure = e.what();
        }
    }
    if (!thisBinarysPrefix)
        throw std::runtime_error("no wine prefix: " + thisBinarysFailure);
    return *thisBinarysPrefix;
}

WinePrefix* WinePrefix::madeForThisBinary()
{
    return thisBinarysPrefix.get();
}

WinePrefix::Lock::Lock(const std::string& path)
{
    _fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (_fd < 0 || flock(_fd, LOCK_EX) != 0) {
        const std::string cause = std::strerror(errno);
        if (_fd >= 0)
            close(_fd);
        throw std::runtime_error("cannot lock " + path + ": " + cause);
    }
}

WinePrefix::Lock::~Lock()
{
    close(_fd);
}

// Held until the prefix goes (for this binary's, when this process ends):
// tests of another run of this binary would share the wineserver, and its end
// would take their programs with it. A prefix that cannot be made gives the
// lock back as it throws: a later attempt in this process would wait for it
// without end.
WinePrefix::WinePrefix(std::string path, Tools tools)
    : _path(std::move(path)), _tools(std::move(tools)),
      _lock(lockFileOf(_path))
{
    if (!std::filesystem::exists(_path + readyStamp))
        make();
}

// Every WineProgram ends the server when its test ends, failed or not.
WinePrefix::~WinePrefix() = default;

void WinePrefix::make()
{
    // A prefix without the stamp is what a killed run left half made.
    std::filesystem::remove_all(_path);
    const auto began = std::chrono::steady_clock::now();
    std::string errors;
    const auto status = runTool({_tools.wineboot, "-i"}, environment(), testsupport::deadline(std::chrono::milliseconds(120s)), &errors);
    if (!status || !status->exitedWith(0)) {
        killServer();
        throw std::runtime_error("wineboot -i failed for " + _path + ": " + errors);
    }
    // wineboot returns before the server has written the registry out.
    killServer();
    // Windows has Arial; the prefix gets what the Linux program draws the
    // overlay with instead, which the overlay tests' reference texts are drawn with too.
    std::string failure;
    const std::string arial = platform::fonts::FontconfigLookup().findFontFile("arial.ttf", failure);
    if (arial.empty())
        throw std::runtime_error("no font for arial.ttf: fontconfig matches Arial to no font of its family or "
                                 "its metric-compatible aliases (Liberation Sans is one)" +
                                 (failure.empty() ? std::string() : ": " + failure));
    const std::filesystem::path fonts = std::filesystem::path(_path) / "drive_c/windows/Fonts";
    std::filesystem::create_directories(fonts);
    std::filesystem::copy_file(arial, fonts / "arial.ttf", std::filesystem::copy_options::overwrite_existing);
    std::ofstream(_path + readyStamp) << "made by wineboot -i, with " << arial << " as arial.ttf\n";
    _madeInSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::cout << "made the wine prefix " << _path << " in " << _madeInSeconds << " s\n";
}

std::vector<std::pair<std::string, std::string>> WinePrefix::environment() const
{
    return {{"WINEPREFIX", _path}, {"WINEDEBUG", "-all"}, {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
}

void WinePrefix::killServer() const
{
    runTool({_tools.wineserver, "-k"}, environment(), testsupport::deadline(std::chrono::milliseconds(10s)));
    runTool({_tools.wineserver, "-w"}, environment(), testsupport::deadline(std::chrono::milliseconds(30s)));
}

} // namespace winetest
