// The real program as a native Wayland client on weston's headless
// backend: the picture it shows on the output it covers, the one line at
// start where Mesa caps the swap interval at 1, the compositor going away
// under it, a request of it the compositor rejects; and how it chooses its
// window system: with no compositor to answer (nobody listens, or no runtime
// directory to look in) and no X display (unset, or one nobody serves), one
// line names both;
// with an X display beside a WAYLAND_DISPLAY that is empty, unset or names a
// socket nobody listens on, it runs through X11.

// Before any X11 header: Xlib defines Bool, None and Status as macros.
#include <gtest/gtest.h>

#include "CentredLine.h"
#include "ProgramUnderTest.h"
#include "WaylandRun.h"

#include <MuteServer.h>
#include <Process.h>
#include <RuntimeDirectory.h>
#include <SimLog.h>
#include <TestTime.h>
#include <WestonHeadless.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using e2e::Pacing;
using e2e::WaylandRun;
using testsupport::deadline;

constexpr int outputWidth = 640;
constexpr int outputHeight = 480;

using WestonHeadlessTest = e2e::CompositorTest<testsupport::WestonHeadless, outputWidth, outputHeight>;

// With Mesa's own EGL, unsimulated: the window, fullscreen, covers the
// output, black but for the one white line, centred; the overlay hidden.
// Mesa's EGL_MAX_SWAP_INTERVAL is 1, which the program says once, at start.
// (weston runs without its panel, so a window that is not fullscreen but of
// the output's size would look the same: the trace tells them apart.)
TEST_F(WestonHeadlessTest, TheLineIsCentredOnABlackOutputAndTheCapIsSaidOnce)
{
    WaylandRun run(*compositor, "picture", Pacing::driver);
    run.start(e2e::protocolTraced);
    ASSERT_TRUE(run.program->waitForStderr(e2e::capLine, deadline(20s)))
        << run.program->stderrText() << "\nweston: " << compositor->process().stderrText();
    const auto misplaced = e2e::waitForCentredLine([&] { return compositor->screenshot(); }, deadline(20s));
    EXPECT_FALSE(misplaced) << "the output does not show the picture centred: " << *misplaced;
    ASSERT_TRUE(run.program->running()) << run.trace().programLines;
    const e2e::ProtocolTrace trace = run.trace();
    EXPECT_TRUE(trace.fullscreen) << "the window is not fullscreen";
    EXPECT_EQ(trace.programLines, e2e::capLine);
    EXPECT_EQ(run.program->stdoutText(), "");
}

// ---- the compositor goes away ----

struct LostCase {
    const char* name;
    Pacing pacing; // whose swaps the program waits in when weston dies
};

void PrintTo(const LostCase& c, std::ostream* out)
{
    *out << c.name;
}

class LostCompositorTest : public WestonHeadlessTest, public testing::WithParamInterface<LostCase> {};

TEST_P(LostCompositorTest, OneLineNamesTheCompositorAndTheStatusIsOne)
{
    const LostCase& c = GetParam();
    WaylandRun run(*compositor, c.name, c.pacing == Pacing::driver ? Pacing::driverLogged : c.pacing);
    run.start();
    ASSERT_TRUE(run.waitUntilRunning()) << "no frames; stderr: " << run.program->stderrText();
    compositor->kill();
    const auto status = run.program->waitFor(deadline(5s));
    ASSERT_TRUE(status) << "still running " << deadline(5s).count() << " ms after weston was killed";
    EXPECT_TRUE(status->exitedWith(1)) << "signal " << status->signal.value_or(0) << "\n"
                                       << run.program->stderrText();
    EXPECT_EQ(run.program->stderrText(), run.expectedStderr() + e2e::lostCompositorLine(compositor->socketName()));
}

INSTANTIATE_TEST_SUITE_P(Swaps, LostCompositorTest,
                         testing::Values(LostCase{"inTheDriversSwap", Pacing::driver},
                                         LostCase{"inASimulatedSwap", Pacing::honoursEvery}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a request the compositor rejects ----

// With no output, weston configures the fullscreen window 0 x 0, then
// rejects any buffer for it with a protocol error: one line says so with
// weston's words, nothing comes from libwayland, and the status is 1.
TEST(WestonWithoutOutputs, ARejectedRequestIsOneLineWithTheCompositorsProtocolError)
{
    std::unique_ptr<testsupport::WestonHeadless> compositor;
    try {
        compositor = std::make_unique<testsupport::WestonHeadless>(testsupport::WestonHeadless::NoOutputs{});
    } catch (const testsupport::CompositorUnavailable& unavailable) {
        GTEST_SKIP() << unavailable.what();
    }
    const e2e::CompositorWatch watch(*compositor);
    WaylandRun run(*compositor, "rejected", Pacing::driver);
    run.start();
    const auto status = run.program->waitFor(deadline(20s));
    ASSERT_TRUE(status) << "still running on a compositor that rejects its window";
    EXPECT_TRUE(status->exitedWith(1)) << "signal " << status->signal.value_or(0);
    EXPECT_EQ(run.program->stderrText(),
              e2e::capLine + std::string("swapmeter: the Wayland compositor '") + compositor->socketName() +
                  "' raised a protocol error and closed the connection: xdg_wm_base error 4: xdg_surface "
                  "geometry (640 x 480) is larger than the configured fullscreen state (0 x 0)\n");
    EXPECT_EQ(run.program->stdoutText(), "");
}

// ---- which window system ----

// An X display nobody serves: the first number from 900 without a socket.
std::string unservedXDisplay()
{
    for (int number = 900;; ++number)
        if (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) != 0)
            return ":" + std::to_string(number);
}

using Mute = testsupport::MuteServer::Behaviour;

struct NoWindowSystemCase {
    const char* name;
    bool xDisplaySet; // to one nobody serves; else unset
    std::optional<std::string> runtimeDirectory; // nothing: a real one; "": unset
    std::string waylandCause; // why the Wayland display cannot be opened
    std::optional<Mute> socket = std::nullopt; // what is at the socket: nothing, or a server that is not one
};

void PrintTo(const NoWindowSystemCase& c, std::ostream* out)
{
    *out << c.name;
}

class NoWindowSystemTest : public testing::TestWithParam<NoWindowSystemCase> {};

// WAYLAND_DISPLAY names a socket that cannot be reached (nobody listens in
// its runtime directory, or there is no runtime directory to look in), and
// there is no X display to fall back to: one line names both, each with its
// cause, nothing comes from libwayland, and the status is 1.
TEST_P(NoWindowSystemTest, OneLineNamesBothAndTheStatusIsOne)
{
    const NoWindowSystemCase& c = GetParam();
    testsupport::RuntimeDirectory runtime;
    testsupport::ProcessOptions options{
        {e2e::programPath}, {{"WAYLAND_DISPLAY", "wl-nobody"}}, {"DISPLAY", "WAYLAND_SOCKET"}};
    if (!c.runtimeDirectory)
        options.setEnv.emplace_back("XDG_RUNTIME_DIR", runtime.path());
    else if (c.runtimeDirectory->empty())
        options.unsetEnv.push_back("XDG_RUNTIME_DIR");
    else
        options.setEnv.emplace_back("XDG_RUNTIME_DIR", *c.runtimeDirectory);
    std::optional<testsupport::MuteServer> mute;
    if (c.socket)
        mute.emplace(runtime.path() + "/wl-nobody", *c.socket);
    const std::string xDisplay = c.xDisplaySet ? unservedXDisplay() : "";
    if (c.xDisplaySet)
        options.setEnv.emplace_back("DISPLAY", xDisplay);
    testsupport::Process program(options);
    // A compositor that does not answer is waited for 5 s, no more.
    const auto status = program.waitFor(deadline(6s));
    ASSERT_TRUE(status) << "hung: still running after 6 s without a display";
    EXPECT_TRUE(status->exitedWith(1)) << program.stderrText();
    const std::string x = c.xDisplaySet ? "cannot open X display '" + xDisplay + "': is an X server running there?"
                                        : "DISPLAY is not set: there is no X display to open";
    // A cause that is not about opening the display says what it is about.
    const std::string wayland = c.waylandCause.rfind("cannot ", 0) == 0
                                    ? c.waylandCause
                                    : "cannot open the Wayland display 'wl-nobody': " + c.waylandCause;
    EXPECT_EQ(program.stderrText(), "swapmeter: " + wayland + "; " + x + "\n");
    EXPECT_EQ(program.stdoutText(), "");
}

const std::string nobodyListens = "No such file or directory (is a compositor running there?)";
const std::string neverAnswers = "the compositor accepted the connection but did not answer within 5 s (is it stopped?)";
const std::string closesAtOnce = "cannot talk to the Wayland compositor 'wl-nobody': it closed the connection";

INSTANTIATE_TEST_SUITE_P(
    Displays, NoWindowSystemTest,
    testing::Values(NoWindowSystemCase{"xUnset", false, std::nullopt, nobodyListens},
                    NoWindowSystemCase{"xUnserved", true, std::nullopt, nobodyListens},
                    NoWindowSystemCase{"runtimeDirectoryUnset", false, "",
                                       "XDG_RUNTIME_DIR is not set, so its socket cannot be found"},
                    NoWindowSystemCase{"runtimeDirectoryRelative", true, "run/user",
                                       "XDG_RUNTIME_DIR ('run/user') is not an absolute path, so its socket "
                                       "cannot be found"},
                    NoWindowSystemCase{"compositorNeverAnswers", false, std::nullopt, neverAnswers, Mute::listenOnly},
                    NoWindowSystemCase{"compositorNeverAnswersNorX", true, std::nullopt, neverAnswers,
                                       Mute::listenOnly},
                    NoWindowSystemCase{"compositorClosesAtOnce", false, std::nullopt, closesAtOnce,
                                       Mute::closeAtOnce}),
    [](const auto& info) { return std::string(info.param.name); });

struct FallbackCase {
    const char* name;
    std::optional<std::string> waylandDisplay; // nothing: unset
    std::optional<Mute> socket = std::nullopt; // a server that is not one at the display's socket
};

void PrintTo(const FallbackCase& c, std::ostream* out)
{
    *out << c.name;
}

class WaylandFallbackTest : public testing::TestWithParam<FallbackCase> {};

// An X display and no compositor to answer: the program runs through X11,
// as `WAYLAND_DISPLAY= swapmeter` does on the X11 side of a Wayland session.
TEST_P(WaylandFallbackTest, RunsThroughX11)
{
    const FallbackCase& c = GetParam();
    testsupport::XvfbServer server{320, 240};
    testsupport::XClient client(server.displayName());
    testsupport::RuntimeDirectory runtime;
    testsupport::ProcessOptions options{{e2e::programPath},
                                        {{"DISPLAY", server.displayName()}, {"XDG_RUNTIME_DIR", runtime.path()}},
                                        {"WAYLAND_SOCKET"}};
    if (c.waylandDisplay)
        options.setEnv.emplace_back("WAYLAND_DISPLAY", *c.waylandDisplay);
    else
        options.unsetEnv.push_back("WAYLAND_DISPLAY");
    std::optional<testsupport::MuteServer> mute;
    if (c.socket)
        mute.emplace(runtime.path() + "/" + *c.waylandDisplay, *c.socket);
    testsupport::Process program(options);
    // A compositor that does not answer holds it up 5 s.
    ASSERT_NE(client.waitForWindow("swapmeter", deadline(c.socket ? 16s : 10s)), 0u) << program.stderrText();
    // Plain Xvfb offers no swap control: the X11 build's line says so.
    ASSERT_TRUE(program.waitForStderr(e2e::unpacedLine, deadline(10s))) << program.stderrText();
    client.tapKey(XK_Escape);
    const auto status = program.waitFor(deadline(5s));
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << program.stderrText();
    EXPECT_EQ(program.stderrText(), e2e::unpacedLine);
}

INSTANTIATE_TEST_SUITE_P(WaylandDisplays, WaylandFallbackTest,
                         testing::Values(FallbackCase{"empty", ""}, FallbackCase{"unset", std::nullopt},
                                         FallbackCase{"nobodyListens", "wl-nobody"},
                                         FallbackCase{"compositorNeverAnswers", "wl-mute", Mute::listenOnly},
                                         FallbackCase{"compositorClosesAtOnce", "wl-mute", Mute::closeAtOnce}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
