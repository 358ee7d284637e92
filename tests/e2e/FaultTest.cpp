// Faults the real program must come through or end cleanly on, each at a known
// moment: on a private Xvfb with the simulated display (tests/simdisplay), whose
// stalls hold the program at a chosen point of its start-up while the fault lands;
// a lost server also on the server's own GLX.

#include "ProgramUnderTest.h"

#include <OverlayCorner.h>
#include <Process.h>
#include <SimLog.h>
#include <TestTime.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Env = std::vector<std::pair<std::string, std::string>>;
using simdisplay::SimLog;
using testsupport::Process;
using testsupport::XClient;
using testsupport::XvfbServer;

constexpr int screenWidth = 640;
constexpr int screenHeight = 480;
// Long enough for the test to see the stall and land its fault well inside it,
// even on a loaded machine.
const long stallMs = testsupport::deadline(3s).count();
// Every wait ends as soon as its event comes.
const auto startupTimeout = testsupport::deadline(20s);
const auto settleTimeout = testsupport::deadline(10s);


std::string replaced(std::string text, const std::string& placeholder, const std::string& value)
{
    for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;)
        text.replace(at, placeholder.size(), value);
    return text;
}

// ---- one run: the program, its display, and the fault's moment ----

enum class Moment {
    running,          // its window is mapped and frames reach the display
    queryStall,       // held in its one glXQueryExtensionsString: keyboard thread running, no frame yet
    makeCurrentStall, // held right after making its context current: window mapped, no keyboard thread yet
};

class FaultRun {
public:
    explicit FaultRun(const std::string& name)
        : logPath(testsupport::scratchDirectory() + "/fault-" + name + "-" + std::to_string(getpid()) + ".log")
    {
        // Every map on this server is the program's: there is no window manager.
        XSelectInput(client->display(), DefaultRootWindow(client->display()), SubstructureNotifyMask);
        client->sync();
    }

    // On the simulated display, or else on the server's own GLX, unpaced;
    // `path` runs the program.
    void start(Env env, bool onSimulatedDisplay = true, const std::string& path = e2e::programPath)
    {
        simulated = onSimulatedDisplay;
        env.emplace_back("DISPLAY", server->displayName());
        if (simulated) {
            env.emplace_back("LD_PRELOAD", e2e::simDisplayPreload());
            env.emplace_back("SWAPMETER_SIM_LOG", logPath);
            env.emplace_back("SWAPMETER_SIM_HZ", "240");
        }
        program = std::make_unique<Process>(
            testsupport::ProcessOptions{{path}, env, {"OSG_NOTIFY_LEVEL", "OSGNOTIFYLEVEL"}});
    }

    // The window the program mapped, seen as the server reports the map.
    bool waitForMapped(std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        Display* display = client->display();
        while (!window) {
            while (!window && XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display))
                    window = event.xmap.window;
            }
            if (window || Clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(5ms);
        }
        return window != 0;
    }

    std::optional<SimLog> waitForLog(const std::function<bool(const SimLog&)>& done, std::chrono::milliseconds timeout)
    {
        return simdisplay::waitForSimLog(logPath, done, timeout);
    }

    void waitFor(Moment moment)
    {
        if (moment == Moment::running) {
            ASSERT_TRUE(waitForMapped(startupTimeout)) << "no window; stderr: " << program->stderrText();
            // Unpaced, it prints its one line right before the frame loop begins.
            if (!simulated) {
                ASSERT_TRUE(program->waitForStderr(e2e::unpacedLine, startupTimeout)) << program->stderrText();
                return;
            }
            ASSERT_TRUE(waitForLog([](const SimLog& log) { return log.swaps.size() >= 3; }, startupTimeout))
                << "no frames; stderr: " << program->stderrText();
            return;
        }
        const char* function =
            moment == Moment::queryStall ? "glXQueryExtensionsString" : "glXMakeContextCurrent";
        const auto log = waitForLog(
            [&](const SimLog& log) {
                return std::any_of(log.stalls.begin(), log.stalls.end(),
                                   [&](const simdisplay::Stall& s) { return s.function == function; });
            },
            startupTimeout);
        ASSERT_TRUE(log) << "the program never reached " << function << "; stderr: " << program->stderrText();
        ASSERT_EQ(log->stalls.size(), 1u);
        stall = log->stalls.front();
        // Mapped before either stall: the program waits for its map before making a context.
        ASSERT_TRUE(waitForMapped(testsupport::deadline(1s)));
    }

    std::unique_ptr<XvfbServer> server = std::make_unique<XvfbServer>(screenWidth, screenHeight);
    std::unique_ptr<XClient> client = std::make_unique<XClient>(server->displayName());
    const std::string logPath;
    std::unique_ptr<Process> program;
    unsigned long window = 0;
    std::optional<simdisplay::Stall> stall;
    bool simulated = true;
};

// ---- the faults ----

void pressEscape(FaultRun& run)
{
    run.client->tapKey(XK_Escape);
}

void destroyWindow(FaultRun& run)
{
    XDestroyWindow(run.client->display(), run.window);
    run.client->sync();
}

// What xkill and xdotool windowkill do: the server closes the connection of
// the client that made the window, and only that one.
void killWindowsClient(FaultRun& run)
{
    XKillClient(run.client->display(), run.window);
    run.client->sync();
}

void killServer(FaultRun& run)
{
    run.client.reset(); // our own connection would go down with it
    run.server->kill();
}

// With no font to be found, f must still show the rate, in the default font.
void showOverlayWithoutFonts(FaultRun& run)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(testsupport::overlayInk(run.client->screenshot()).count, 0) << "text before f, screenshot " << i;
        std::this_thread::sleep_for(30ms);
    }
    run.client->tapKey(XK_f);
    bool shown = false;
    const auto deadline = Clock::now() + settleTimeout;
    while (!(shown = testsupport::overlayShown(run.client->screenshot())) && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(shown) << "no text in the corner after f";
    run.client->tapKey(XK_Escape);
}

// ---- the table ----

Env noEnvironment()
{
    return {};
}

Env stallAtQuery()
{
    return {{"SWAPMETER_SIM_STALL_QUERY_MS", std::to_string(stallMs)}};
}

Env stallAtMakeCurrent()
{
    return {{"SWAPMETER_SIM_STALL_MAKECURRENT_MS", std::to_string(stallMs)}};
}

// An empty fontconfig configuration knows no fonts, and an empty OSG_FILE_PATH
// leaves osgDB no place to look.
Env noFonts()
{
    const std::string path = testsupport::scratchDirectory() + "/empty-fonts.conf";
    std::ofstream(path) << "<fontconfig></fontconfig>\n";
    return {{"FONTCONFIG_FILE", path}, {"OSG_FILE_PATH", ""}};
}

enum class Frames { none, some, any };

struct Ending {
    std::optional<int> exitCode; // exactly this; nothing: any failure status, never a signal
    std::chrono::milliseconds within; // after the fault
    const char* stderrText;           // all of it; {display} is the server's name
    Frames frames;
};

struct FaultCase {
    const char* name;
    Env (*environment)();
    Moment moment;
    void (*fault)(FaultRun&);
    Ending ending;
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class FaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, EndsAsItShould)
{
    const FaultCase& c = GetParam();
    FaultRun run(c.name);
    run.start(c.environment());
    run.waitFor(c.moment);
    if (HasFatalFailure())
        return;

    const auto faultFrom = Clock::now();
    c.fault(run);
    const auto faultDone = Clock::now();
    if (run.stall) {
        ASSERT_LT(simdisplay::monotonicNs(), run.stall->tNs + stallMs * 1000000)
            << "the fault came after the stall had ended: this run shows nothing";
    }

    const auto status = run.program->waitFor(c.ending.within);
    const double endedAfter = std::chrono::duration<double>(Clock::now() - faultDone).count();
    ASSERT_TRUE(status) << "still running " << c.ending.within.count() << " ms after the fault";
    std::cout << c.name << ": ended " << endedAfter << " s after the fault ("
              << std::chrono::duration<double>(faultDone - faultFrom).count() << " s to make it), status "
              << (status->exitCode ? "exit " + std::to_string(*status->exitCode)
                                   : "signal " + std::to_string(status->signal.value_or(0)))
              << "\n";
    ASSERT_TRUE(status->exitCode) << "killed by signal " << status->signal.value_or(0) << "\n"
                                  << run.program->stderrText();
    if (c.ending.exitCode)
        EXPECT_EQ(*status->exitCode, *c.ending.exitCode) << run.program->stderrText();
    else
        EXPECT_NE(*status->exitCode, 0) << "a failure must not look like success";
    EXPECT_EQ(run.program->stderrText(), replaced(c.ending.stderrText, "{display}", run.server->displayName()));
    EXPECT_EQ(run.program->stdoutText(), "");

    const SimLog log = simdisplay::readSimLog(run.logPath);
    EXPECT_TRUE(log.malformed.empty()) << log.malformed.front();
    std::cout << c.name << ": " << log.swaps.size() << " frames\n";
    switch (c.ending.frames) {
    case Frames::none:
        EXPECT_TRUE(log.intervals.empty() && log.swaps.empty())
            << log.intervals.size() << " interval calls and " << log.swaps.size() << " swaps";
        break;
    case Frames::some:
        EXPECT_FALSE(log.swaps.empty());
        break;
    case Frames::any:
        break;
    }
}

// ---- a lost X server: one line and status 1, whenever it goes ----

struct LostServerCase {
    const char* name;
    Env (*environment)();
    Moment moment;
    bool simulated;      // on the simulated display, else on the server's own GLX, unpaced
    bool throughSymlink; // started under another name: the line still names the program
    int runs;            // the two threads race to see the loss: repeated
};

void PrintTo(const LostServerCase& c, std::ostream* os)
{
    *os << c.name;
}

class LostServer : public testing::TestWithParam<LostServerCase> {};

TEST_P(LostServer, EndsWithOneLineAndStatusOne)
{
    const LostServerCase& c = GetParam();
    for (int i = 0; i < c.runs; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        FaultRun run(std::string("lost_server_") + c.name + "_" + std::to_string(i));
        std::string path = e2e::programPath;
        if (c.throughSymlink) {
            path = testsupport::scratchDirectory() + "/renamed-meter-" + std::to_string(getpid());
            unlink(path.c_str());
            ASSERT_EQ(symlink(e2e::programPath, path.c_str()), 0);
        }
        run.start(c.environment(), c.simulated, path);
        run.waitFor(c.moment);
        if (HasFatalFailure())
            return;
        const std::string display = run.server->displayName();
        killServer(run);
        if (run.stall) {
            ASSERT_LT(simdisplay::monotonicNs(), run.stall->tNs + stallMs * 1000000)
                << "the server went after the stall had ended: this run shows nothing";
        }
        const auto status = run.program->waitFor(testsupport::deadline(2s));
        ASSERT_TRUE(status) << "still running " << testsupport::deadline(2s).count() << " ms after its X server died";
        EXPECT_TRUE(status->exitedWith(1)) << "a lost server must end with status 1; "
                                           << (status->signal ? "signal " + std::to_string(*status->signal)
                                                              : "status " + std::to_string(status->exitCode.value_or(0)));
        ASSERT_EQ(run.program->stderrText(), std::string(c.simulated ? "" : e2e::unpacedLine) +
                                                 "swapmeter: lost the connection to X server '" + display + "'\n");
        EXPECT_EQ(run.program->stdoutText(), "");
        if (c.simulated) {
            const SimLog log = simdisplay::readSimLog(run.logPath);
            EXPECT_TRUE(log.malformed.empty()) << log.malformed.front();
            if (c.moment == Moment::queryStall)
                EXPECT_TRUE(log.intervals.empty() && log.swaps.empty())
                    << log.intervals.size() << " interval calls and " << log.swaps.size() << " swaps";
            else
                EXPECT_FALSE(log.swaps.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, LostServer,
    testing::Values(
        // The keyboard thread sees the server go while the frame loop has not begun.
        LostServerCase{"beforeTheFirstFrame", stallAtQuery, Moment::queryStall, true, false, 1},
        // Both threads' connections fail while frames run, and either may see it
        // first; in most runs both do.
        LostServerCase{"whileFramesRun", noEnvironment, Moment::running, true, false, 12},
        // Frames as fast as the server draws them: the frame loop is mostly in Mesa's swap.
        LostServerCase{"whileFramesRunUnpaced", noEnvironment, Moment::running, false, false, 1},
        LostServerCase{"underAnotherName", noEnvironment, Moment::running, false, true, 1}),
    testing::PrintToStringParamName());

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    testing::Values(
        FaultCase{"windowsClientKilledByAnother", noEnvironment, Moment::running, killWindowsClient,
                  {1, testsupport::deadline(2s),
                   "swapmeter: X server '{display}' closed the connection while it runs on: another client had this "
                   "one killed (as xkill and xdotool windowkill do)\n",
                   Frames::some}},
        FaultCase{"noFontForTheOverlay", noFonts, Moment::running, showOverlayWithoutFonts,
                  {0, settleTimeout, "", Frames::some}},
        FaultCase{"quitBeforeTheFirstFrame", stallAtQuery, Moment::queryStall, pressEscape,
                  {0, settleTimeout, "", Frames::none}},
        // XSelectInput on a window already gone: reported as a shutdown.
        FaultCase{"windowDestroyedBeforeTheKeyboardThread", stallAtMakeCurrent, Moment::makeCurrentStall,
                  destroyWindow, {0, settleTimeout, "", Frames::any}}),
    testing::PrintToStringParamName());

} // namespace
