// The real program on a private Xvfb: how it ends (Escape, the window
// manager's close request, a destroyed window, a lost server, no display) and
// what it shows.

#include "ProgramUnderTest.h"

#include <Process.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::Process;
using testsupport::XClient;
using testsupport::XvfbServer;


std::unique_ptr<Process> startSwapmeter(const std::string& display)
{
    return std::make_unique<Process>(testsupport::ProcessOptions{{e2e::programPath}, {{"DISPLAY", display}}, {}});
}

class ProgramTest : public testing::Test {
protected:
    // Starts the program and waits until its window is there to receive keys.
    void start(bool withWindowManager = false)
    {
        if (withWindowManager) {
            windowManager = std::make_unique<Process>(testsupport::ProcessOptions{
                {"/usr/bin/openbox", "--sm-disable"}, {{"DISPLAY", server.displayName()}}, {}});
            std::this_thread::sleep_for(300ms);
        }
        program = startSwapmeter(server.displayName());
        window = client.waitForWindow("swapmeter", 10s);
        ASSERT_NE(window, 0u) << program->stderrText();
        // Let a few frames through so the program is in its loop, not starting up.
        std::this_thread::sleep_for(300ms);
    }

    XvfbServer server{320, 240};
    std::unique_ptr<XClient> clientConnection = std::make_unique<XClient>(server.displayName());
    XClient& client = *clientConnection;
    std::unique_ptr<Process> windowManager;
    std::unique_ptr<Process> program;
    unsigned long window = 0;
};

TEST_F(ProgramTest, EscapeEndsWithStatusZeroWithinTwoSeconds)
{
    start();
    const auto pressed = std::chrono::steady_clock::now();
    client.tapKey(XK_Escape);
    const auto status = program->waitFor(2s);
    ASSERT_TRUE(status) << "still running 2 s after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << program->stderrText();
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 2s);
    EXPECT_EQ(program->stdoutText(), "");
    // Plain Xvfb offers no swap control: that one line, and nothing else.
    EXPECT_EQ(program->stderrText(), e2e::unpacedLine);
}

TEST_F(ProgramTest, WindowManagersCloseRequestEndsWithStatusZero)
{
    start(true);
    Process wmctrl({{"/usr/bin/wmctrl", "-c", "swapmeter"}, {{"DISPLAY", server.displayName()}}, {}});
    const auto closed = wmctrl.waitFor(5s);
    ASSERT_TRUE(closed && closed->exitedWith(0)) << wmctrl.stderrText();
    const auto status = program->waitFor(3s);
    ASSERT_TRUE(status) << "still running after the close request";
    EXPECT_TRUE(status->exitedWith(0)) << program->stderrText();
}

TEST_F(ProgramTest, WindowDestroyedByAnotherClientEndsWithStatusZero)
{
    start();
    XDestroyWindow(client.display(), window);
    client.sync();
    const auto status = program->waitFor(3s);
    ASSERT_TRUE(status) << "still running after its window was destroyed";
    EXPECT_TRUE(status->exitedWith(0)) << program->stderrText();
    EXPECT_EQ(program->stderrText(), e2e::unpacedLine);
}

TEST_F(ProgramTest, LostServerEndsWithAMessageAndAFailureStatus)
{
    start();
    clientConnection.reset(); // the test's own connection would go down with the server
    server.kill();
    const auto status = program->waitFor(2s);
    ASSERT_TRUE(status) << "still running 2 s after its X server died";
    EXPECT_TRUE(status->exitCode && *status->exitCode != 0) << "a lost server must not look like success";
    EXPECT_FALSE(status->signal) << "killed by signal " << status->signal.value_or(0);
    EXPECT_NE(program->stderrText().find("swapmeter: lost the connection to X server '" + server.displayName() + "'"),
              std::string::npos)
        << program->stderrText();
}

TEST_F(ProgramTest, ScreenIsBlackBehindTheScene)
{
    start();
    const testsupport::Image shot = client.screenshot();
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);
    std::size_t black = 0;
    for (std::uint32_t pixel : shot.pixels)
        black += pixel == 0;
    // The scene may draw a thin line and the overlay; everything else is black.
    EXPECT_GT(black, shot.pixels.size() * 95 / 100);
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {319, 239}, {160, 0}, {160, 239}})
        EXPECT_EQ(shot.at(x, y), 0u) << "at " << x << "," << y;
    client.tapKey(XK_Escape);
    EXPECT_TRUE(program->waitFor(2s));
}

struct DisplayCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> setEnv;
    std::vector<std::string> unsetEnv;
    const char* message;
};

void PrintTo(const DisplayCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoDisplayTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(NoDisplayTest, EndsWithStatusOneAndOneClearLine)
{
    const DisplayCase& c = GetParam();
    Process program({{e2e::programPath}, c.setEnv, c.unsetEnv});
    const auto status = program.waitFor(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(1));
    EXPECT_EQ(program.stderrText(), c.message);
    EXPECT_EQ(program.stdoutText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Display, NoDisplayTest,
    testing::Values(
        DisplayCase{"unset", {}, {"DISPLAY"}, "swapmeter: DISPLAY is not set: there is no X display to open\n"},
        DisplayCase{"empty", {{"DISPLAY", ""}}, {}, "swapmeter: DISPLAY is not set: there is no X display to open\n"},
        DisplayCase{"no_server",
                    {{"DISPLAY", ":4093"}},
                    {},
                    "swapmeter: cannot open X display ':4093': is an X server running there?\n"},
        DisplayCase{"malformed",
                    {{"DISPLAY", "not a display"}},
                    {},
                    "swapmeter: cannot open X display 'not a display': is an X server running there?\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
