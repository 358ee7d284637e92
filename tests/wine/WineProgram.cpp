/*
 * Runs one program under wine against an X server made for that run, and follows it from outside.
 * The constructor picks the server and connects a client to it; launch() builds the environment
 * and starts the process, and start() adds the waits for window and frames. From then on keys go
 * in through _client, while swaps and intervals come back by reading the log at _logPath again.
 * The process exists only after launch(), so calls that use _program come after it. The assertions
 * here return only from the function they stand in, so callers check HasFatalFailure().
 */
#include "WineProgram.h"

#include <gtest/gtest.h>

#include <Openbox.h>
#include <TestTime.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <algorithm>
#include <unistd.h>
#include <utility>

namespace winetest {

using namespace std::chrono_literals;
using simdisplay::SimLog;
using testsupport::Process;

WineProgram::WineProgram(const std::string& name, const WineRunOptions& options) : _options(options)
{
    // Process id and counter keep runs of one name apart: the first run "escape" in process 1234
    // logs to wine-escape-1234-0.log.
    static int counter = 0;
    _logPath = testsupport::scratchDirectory() + "/wine-" + name + "-" + std::to_string(getpid()) + "-" +
               std::to_string(counter++) + ".log";
    // A file left by an earlier process with the same id would count as this run's frames.
    unlink(_logPath.c_str());
    if (options.resizeable) {
        _resizeableServer = std::make_unique<testsupport::ResizeableServer>(options.width, options.height);
    } else if (!options.monitors.empty()) {
        // The pointer is taken before the move, while the type is still known; it owns nothing and
        // stays null for the other servers.
        auto server = std::make_unique<testsupport::XorgDummyServer>();
        _monitorServer = server.get();
        _server = std::move(server);
    } else
        _server = std::make_unique<testsupport::XvfbServer>(options.width, options.height, options.serverArguments,
                                                            options.depth);
    // Needs a server to name the display, and setMonitors() in turn needs this client.
    _client = std::make_unique<testsupport::XClient>(displayName());
    if (_monitorServer)
        setMonitors(options.monitors);
}

const std::string& WineProgram::displayName() const
{
    // The constructor sets exactly one of the two.
    return _resizeableServer ? _resizeableServer->displayName() : _server->displayName();
}

void WineProgram::resizeScreen(int width, int height)
{
    ASSERT_TRUE(_resizeableServer) << "the screen of an Xvfb keeps its size";
    _resizeableServer->resizeScreen(width, height);
}

void WineProgram::setMonitors(const std::vector<testsupport::OutputSetup>& monitors)
{
    ASSERT_TRUE(_monitorServer) << "an Xvfb has one monitor only";
    _monitorServer->setLayout(monitors);
    // Wine takes the layout as the server has it once a client has asked for
    // the screen's resources, as any xrandr command does; without, it put the
    // primary on the wrong monitor here.
    Display* display = _client->display();
    if (XRRScreenResources* resources = XRRGetScreenResources(display, DefaultRootWindow(display)))
        XRRFreeScreenResources(resources);
    _client->sync();
}

WineProgram::~WineProgram()
{
    // Members, the X server among them, are destroyed only after this body, so the display is
    // still there for both steps.
    _program.reset();
    // Wine's own processes (explorer, services) outlive the program; they go
    // before the X server they are connected to.
    if (WinePrefix* prefix = WinePrefix::madeForThisBinary())
        prefix->killServer();
}

void WineProgram::launch(const std::function<void(testsupport::ProcessOptions&)>& adjust)
{
    WinePrefix& prefix = WinePrefix::forThisBinary();
    if (_options.windowManager) {
        _windowManager = std::make_unique<Openbox>(displayName());
        // Waited for before the program starts, so that its window opens under a manager already
        // running.
        ASSERT_TRUE(_windowManager->waitUntilRunning(_client->display(), testsupport::deadline(10000ms)))
            << "openbox did not start: " << _windowManager->process().stderrText();
    }
    testsupport::ProcessOptions options{{SWAPMETER_WINE, SWAPMETER_WINDOWS_EXE}, prefix.environment(), {"LD_PRELOAD"}};
    options.setEnv.emplace_back("DISPLAY", displayName());
    if (_options.simHz > 0.0) {
        options.setEnv.emplace_back("LD_LIBRARY_PATH", SWAPMETER_WINE_LIBGL_DIR);
        options.setEnv.emplace_back("SWAPMETER_SIM_LOG", _logPath);
        options.setEnv.emplace_back("SWAPMETER_SIM_HZ", std::to_string(_options.simHz));
    } else {
        // Values inherited from the test's own environment would otherwise bring the simulated
        // display back in.
        options.unsetEnv.insert(options.unsetEnv.end(), {"LD_LIBRARY_PATH", "SWAPMETER_SIM_LOG", "SWAPMETER_SIM_HZ"});
    }
    // Replaced in place, so no name is set twice: {"DISPLAY", ":4093"} sends the program to that
    // display while _client stays on this run's server.
    for (const auto& [name, value] : _options.environment) {
        auto& env = options.setEnv;
        const auto same = std::find_if(env.begin(), env.end(), [&](const auto& entry) { return entry.first == name; });
        if (same != env.end())
            same->second = value;
        else
            env.emplace_back(name, value);
    }
    if (!_options.exe.empty())
        options.argv[1] = _options.exe;
    options.workingDirectory = _options.workingDirectory;
    // Last, so that it can override everything set above.
    if (adjust)
        adjust(options);
    _launchedAt = std::chrono::steady_clock::now();
    _program = std::make_unique<Process>(options);
}

void WineProgram::start()
{
    launch();
    // After a fatal failure in launch() there is no _program to wait for.
    if (testing::Test::HasFatalFailure())
        return;
    // Looked for in short waits, so a program that ends without one is told at once.
    const auto windowDeadline = std::chrono::steady_clock::now() + testsupport::deadline(30000ms);
    while (!_window && _program->running() && std::chrono::steady_clock::now() < windowDeadline)
        _window = _client->waitForWindow("swapmeter", 200ms);
    ASSERT_NE(_window, 0u) << "no window named swapmeter" << (_program->running() ? "" : " (the program ended)")
                           << "; stderr: " << _program->stderrText();
    if (_options.simHz > 0.0) {
        // The program's end also stops the wait, so the count is checked again below: ending after
        // 3 swaps returns a log at once, and 3 >= 5 fails.
        const auto framed = waitForLog([&](const SimLog& log) { return log.swaps.size() >= 5 || !_program->running(); },
                                       testsupport::deadline(30000ms));
        ASSERT_TRUE(framed && framed->swaps.size() >= 5)
            << "no frames reached the simulated display" << (_program->running() ? "" : " (the program ended)")
            << "; stderr: " << _program->stderrText();
    }
    _startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - _launchedAt).count();
    if (!_options.windowManager) {
        // Nobody else hands out the focus; the pointer goes in too, as a user's would be.
        XSetInputFocus(_client->display(), _window, RevertToPointerRoot, CurrentTime);
        // Relative to the window's corner: (160, 120) for 320x240.
        XWarpPointer(_client->display(), None, _window, 0, 0, 0, 0, _options.width / 2, _options.height / 2);
        _client->sync();
    }
}

std::optional<SimLog> WineProgram::waitForLog(const std::function<bool(const SimLog&)>& done,
                                              std::chrono::milliseconds timeout) const
{
    return simdisplay::waitForSimLog(_logPath, done, timeout);
}

std::int64_t WineProgram::currentInterval() const
{
    const SimLog now = log();
    return now.intervals.empty() ? 0 : now.intervals.back().value;
}

bool WineProgram::tapAndWaitForInterval(unsigned long keysym, std::int64_t expected)
{
    _client->tapKey(keysym);
    // Only the last interval counts, so `expected` shows the key's effect only if it differs from
    // the value before the tap.
    return waitForLog([&](const SimLog& log) { return !log.intervals.empty() && log.intervals.back().value == expected; },
                      testsupport::deadline(std::chrono::milliseconds(5s)))
        .has_value();
}

bool WineProgram::waitForFrames(std::size_t frames) const
{
    // Counted once, before the wait: with 40 swaps logged and `frames` 10, it waits for 50.
    const std::size_t now = log().swaps.size();
    return waitForLog([&](const SimLog& log) { return log.swaps.size() >= now + frames; }, testsupport::deadline(10000ms))
        .has_value();
}

std::optional<testsupport::ExitStatus> WineProgram::quitWithEscape()
{
    _client->tapKey(XK_Escape);
    return _program->waitFor(testsupport::deadline(10000ms));
}

} // namespace winetest
