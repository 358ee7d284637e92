// swapmeter.exe under wine on a private Xvfb: how it ends (Escape, a window
// manager's close request, Alt+F4), what becomes of OpenSceneGraph's lines
// from before main, and the window it opens (the whole screen, no
// decorations), with and without openbox.

#include "WineProgram.h"

#include <gtest/gtest.h>

#include <Process.h>
#include <TestTime.h>
#include <XProperties.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <iostream>
#include <string>

namespace {

using namespace std::chrono_literals;
using testsupport::Process;
using winetest::WineProgram;
using winetest::WineRunOptions;

// ---- how it ends ----

enum class Request { escape, windowManagerClose, altF4 };

struct EndCase {
    // Serves as the log's name and, through PrintTo, as the test's name suffix, so it must be
    // unique and hold just letters, digits and underscores.
    const char* name;
    bool windowManager;
    Request request; // Escape, wmctrl -c, or Alt+F4 (the system's close)
};

// Without a window manager wine itself holds a window's end for about 2 s,
// waiting for a withdrawal nobody makes; with openbox it adds nothing.
constexpr auto wineWithoutWindowManager = 2500ms;

// GoogleTest finds this by argument type, and PrintToStringParamName builds the test names from
// it. Without it the struct would print as raw bytes, which make no valid name.
void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

class WineEndTest : public testing::TestWithParam<EndCase> {};

TEST_P(WineEndTest, EndsWithStatusZeroAndPrintsNothing)
{
    const EndCase& c = GetParam();
    WineProgram run(c.name, WineRunOptions{320, 240, 60.0, c.windowManager});
    run.start();
    // A fatal failure inside start() returns from start() alone; going on would use a program or
    // window that may not be there.
    if (HasFatalFailure())
        return;
    std::cout << "window and frames " << run.startSeconds() << " s after wine was started\n";
    RecordProperty("start_s", std::to_string(run.startSeconds()));

    std::optional<testsupport::ExitStatus> status;
    // Taken before the request is made, so the time wmctrl itself needs counts towards the bound.
    const auto asked = std::chrono::steady_clock::now();
    switch (c.request) {
    case Request::escape:
        status = run.quitWithEscape();
        break;
    case Request::windowManagerClose: {
        // wmctrl asks the window manager to close the window, so this case needs openbox. It is
        // pointed at the run's private display, not the one the tests were started from.
        Process wmctrl({{"/usr/bin/wmctrl", "-c", "swapmeter"}, {{"DISPLAY", run.displayName()}}, {}});
        const auto closed = wmctrl.waitFor(testsupport::deadline(10000ms));
        // Exit status 0 says that the request went out, not that the program ended; that is waited
        // for separately.
        ASSERT_TRUE(closed && closed->exitedWith(0)) << wmctrl.stderrText();
        status = run.process().waitFor(testsupport::deadline(10000ms));
        break;
    }
    case Request::altF4:
        // Alt has to be down while F4 is tapped. The case runs without openbox, so no window
        // manager can take the combination first.
        run.client().tapKeyHolding(XK_F4, {XK_Alt_L});
        status = run.process().waitFor(testsupport::deadline(10000ms));
        break;
    }
    ASSERT_TRUE(status) << "still running after the request to end";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    std::cout << "ended " << seconds << " s after the request\n";
    RecordProperty("end_s", std::to_string(seconds));
    // With deadline() leaving times as they are, this is 2 s under openbox and 4.5 s without. The
    // waits above allow 10 s, so a slow end is reported with its time and not as still running.
    const auto bound = testsupport::deadline(std::chrono::milliseconds(2s)) + (c.windowManager ? 0ms : wineWithoutWindowManager);
    EXPECT_LT(seconds, std::chrono::duration<double>(bound).count()) << "slow to end";
    EXPECT_TRUE(status->exitedWith(0)) << "exit code " << status->exitCode.value_or(-1) << ", signal "
                                       << status->signal.value_or(0) << "\n" << run.process().stderrText();
    EXPECT_EQ(run.process().stdoutText(), "");
    // Can be held to exactly nothing because the prefix's environment sets WINEDEBUG to -all,
    // which silences wine's own messages.
    EXPECT_EQ(run.process().stderrText(), "");
}

INSTANTIATE_TEST_SUITE_P(Requests, WineEndTest,
                         testing::Values(EndCase{"escape", false, Request::escape},
                                         EndCase{"escapeUnderOpenbox", true, Request::escape},
                                         EndCase{"windowManagerClose", true, Request::windowManagerClose},
                                         EndCase{"altF4", false, Request::altF4}),
                         testing::PrintToStringParamName());

// ---- OpenSceneGraph's lines from before main ----

struct EarlyLineCase {
    const char* name;
    const char* level;
    // A line OpenSceneGraph writes while its statics are made, before main.
    const char* line;
};

void PrintTo(const EarlyLineCase& c, std::ostream* os)
{
    *os << c.name;
}

class WineEarlyLinesTest : public testing::TestWithParam<EarlyLineCase> {};

// Through std::cout and its default handler's fputs to stdout: they come on
// stderr as the program's lines, named by OpenSceneGraph, and stdout stays empty.
TEST_P(WineEarlyLinesTest, ComeAsTheProgramsLinesAndStdoutStaysEmpty)
{
    const EarlyLineCase& c = GetParam();
    WineRunOptions options{320, 240, 60.0, false};
    options.environment = {{"OSG_NOTIFY_LEVEL", c.level}};
    WineProgram run(c.name, options);
    run.start();
    if (HasFatalFailure())
        return;
    const auto status = run.quitWithEscape();
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << run.process().stderrText();
    EXPECT_EQ(run.process().stdoutText(), "");
    const std::string text = run.process().stderrText();
    EXPECT_NE(text.find(std::string("swapmeter: OpenSceneGraph: ") + c.line + "\n"), std::string::npos) << text;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        const std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        EXPECT_EQ(line.rfind("swapmeter: ", 0), 0u) << "a bare line: " << line;
        from = end == std::string::npos ? text.size() : end + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, WineEarlyLinesTest,
    testing::Values(EarlyLineCase{"unknownLevel", "bogus", "Warning: invalid OSG_NOTIFY_LEVEL set (BOGUS)"},
                    EarlyLineCase{"info", "INFO", "DisplaySettings::NONE"}),
    testing::PrintToStringParamName());

// ---- the window ----

struct WindowCase {
    const char* name;
    int width, height;
    bool windowManager;
};

void PrintTo(const WindowCase& c, std::ostream* os)
{
    *os << c.name;
}

class WineWindowTest : public testing::TestWithParam<WindowCase> {};

TEST_P(WineWindowTest, CoversTheScreenWithoutDecorations)
{
    const WindowCase& c = GetParam();
    // The size goes to the X server and is not passed to the program, which has to find it out
    // from the screen.
    WineProgram run(c.name, WineRunOptions{c.width, c.height, 60.0, c.windowManager});
    run.start();
    if (HasFatalFailure())
        return;
    Display* display = run.client().display();
    const Window window = run.window();

    // Where it is on the screen, through any frame a window manager gave it.
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    int x = 0, y = 0;
    Window child = 0;
    // The attributes' own x and y count from the parent, which may be a window manager's frame, so
    // the window's corner 0,0 is translated to the root instead.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(attributes.width, c.width);
    EXPECT_EQ(attributes.height, c.height);
    // Viewable means that the window and all its ancestors are mapped; a mapped window in an
    // unmapped frame would fail here.
    EXPECT_EQ(attributes.map_state, IsViewable);

    // Motif hints: flags bit 1 says the decorations field counts, and it asks for none.
    const auto motif = readLongProperty(display, window, "_MOTIF_WM_HINTS");
    // The fields are flags, functions and decorations in that order, so three are needed before
    // index 2 may be read.
    ASSERT_TRUE(motif && motif->size() >= 3) << "no _MOTIF_WM_HINTS";
    // Flags of 3 pass, as 3 & 2 is 2; flags of 1 give 0, and the decorations field would then not
    // count.
    EXPECT_TRUE((*motif)[0] & 2) << "flags " << (*motif)[0];
    EXPECT_EQ((*motif)[2], 0) << "decorations asked for";
    if (c.windowManager) {
        // The window manager sets this property, so it is looked for under openbox alone. Its four
        // values are the frame's widths at left, right, top and bottom.
        const auto extents = readLongProperty(display, window, "_NET_FRAME_EXTENTS");
        ASSERT_TRUE(extents && extents->size() == 4) << "openbox left no _NET_FRAME_EXTENTS";
        for (long e : *extents)
            EXPECT_EQ(e, 0) << "openbox put a frame around it";
    }

    const auto status = run.quitWithEscape();
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << run.process().stderrText();
}

// Two bare sizes, because a window fixed at 320x240 would pass the first case and fail at 400x300.
INSTANTIATE_TEST_SUITE_P(Screens, WineWindowTest,
                         testing::Values(WindowCase{"bare320x240", 320, 240, false},
                                         WindowCase{"bare400x300", 400, 300, false},
                                         WindowCase{"openbox320x240", 320, 240, true}),
                         testing::PrintToStringParamName());

} // namespace
