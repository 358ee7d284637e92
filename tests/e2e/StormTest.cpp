// The real program under a flood of input on a private Xvfb with the simulated
// display (240 Hz, tests/simdisplay): a seeded storm of over 10 000 key events,
// and hundreds of window resizes, after which the picture must follow the last size.

#include "ProgramUnderTest.h"

#include <OverlayCorner.h>
#include <Process.h>
#include <KeyStorm.h>
#include <SimLog.h>
#include <TestTime.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using simdisplay::SimLog;
using testsupport::Image;
using testsupport::KeyStorm;
using testsupport::makeKeyStorm;
using testsupport::Process;
using testsupport::XClient;
using testsupport::XvfbServer;

constexpr int screenWidth = 640;
constexpr int screenHeight = 480;
// Each wait ends as soon as what it waits for happens.
const auto startupTimeout = testsupport::deadline(20s);
const auto settleTimeout = testsupport::deadline(10s);

double secondsSince(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}



struct Rect {
    int x, y, width, height;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// What is lit (not black) in part of a screenshot.
using Lit = testsupport::Ink;

std::string describe(const Lit& lit)
{
    std::ostringstream out;
    if (lit.count == 0)
        out << "nothing lit";
    else
        out << lit.count << " px lit in x " << lit.left << ".." << lit.right << ", y " << lit.top << ".." << lit.bottom;
    return out.str();
}

// Lit pixels inside the window (or outside it) whose column is not within 2 px
// of [skipLeft, skipRight], the columns the line takes.
Lit litPixels(const Image& shot, const Rect& window, bool inside, int skipLeft = 1, int skipRight = 0)
{
    Lit lit;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.at(x, y) != 0 && window.contains(x, y) == inside && (x < skipLeft - 2 || x > skipRight + 2))
                lit.add(x, y);
    return lit;
}

Lit overlayInk(const Image& shot, const Rect& window)
{
    return testsupport::overlayInk(shot, {window.x, window.y, window.width, window.height});
}

// The program on its own Xvfb with the simulated display preloaded.
class StormTest : public testing::Test {
protected:
    void start()
    {
        program = std::make_unique<Process>(testsupport::ProcessOptions{{e2e::programPath},
                                                                        {{"DISPLAY", server.displayName()},
                                                                         {"LD_PRELOAD", e2e::simDisplayPreload()},
                                                                         {"SWAPMETER_SIM_LOG", logPath},
                                                                         {"SWAPMETER_SIM_HZ", "240"}},
                                                                        {}});
        window = client.waitForWindow("swapmeter", startupTimeout);
        ASSERT_NE(window, 0u) << program->stderrText();
        // Frames on the display: start-up is over and the keyboard thread listens.
        ASSERT_TRUE(waitForLog([](const SimLog& log) { return log.swaps.size() >= 3; }, startupTimeout))
            << "no frames; stderr: " << program->stderrText();
        // No window manager runs: give the window the focus and the pointer
        // ourselves, so keys reach it whatever size it has.
        XSetInputFocus(client.display(), window, RevertToPointerRoot, CurrentTime);
        XWarpPointer(client.display(), None, window, 0, 0, 0, 0, 1, 1);
        client.sync();
    }

    SimLog log() const { return simdisplay::readSimLog(logPath); }

    std::optional<SimLog> waitForLog(const std::function<bool(const SimLog&)>& done,
                                     std::chrono::milliseconds timeout) const
    {
        return simdisplay::waitForSimLog(logPath, done, timeout);
    }

    // Waits for `frames` more swaps than the log holds now: everything the
    // server had sent the program before this call is then on screen.
    bool waitForFrames(std::size_t frames) const
    {
        const std::size_t now = log().swaps.size();
        return waitForLog([&](const SimLog& log) { return log.swaps.size() >= now + frames; }, settleTimeout)
            .has_value();
    }

    // Escape ends it with status 0, having printed nothing at all.
    void quit()
    {
        client.tapKey(XK_Escape);
        const auto status = program->waitFor(settleTimeout);
        ASSERT_TRUE(status) << "still running after Escape";
        EXPECT_TRUE(status->exitedWith(0)) << "signal " << status->signal.value_or(0) << "\n" << program->stderrText();
        EXPECT_EQ(program->stdoutText(), "");
        EXPECT_EQ(program->stderrText(), "");
    }

    void saveForInspection(const Image& shot, const std::string& name) const
    {
        shot.savePpm(testsupport::scratchDirectory() + "/storm-" + name + ".ppm");
    }

    XvfbServer server{screenWidth, screenHeight};
    XClient client{server.displayName()};
    const std::string logPath = e2e::freshLogPath("storm", testing::UnitTest::GetInstance()->current_test_info()->name());
    std::unique_ptr<Process> program;
    unsigned long window = 0;
};

// ---- key storm ----

TEST_F(StormTest, TenThousandKeyEventsLeaveTheIntervalTheyImply)
{
    constexpr std::uint32_t seed = 20240611;
    const KeyStorm storm = makeKeyStorm(seed, 10000);
    std::cout << "seed " << seed << ": " << storm.taps.size() << " taps, " << storm.events << " key events; "
              << storm.fTaps << " f, " << storm.shiftFTaps << " Shift+f, " << storm.upsAtOne
              << " Ups at 1, none after event " << storm.liftedAt << "; interval ends at " << storm.interval << "\n";
    // The sequence must be able to show the faults it is for.
    ASSERT_GE(storm.events, 10000u);
    ASSERT_GE(storm.upsAtOne, 10) << "the floor at 1 is hardly tried";
    ASSERT_EQ(storm.fTaps % 2, 1);
    ASSERT_EQ(storm.shiftFTaps % 2, 1);

    const auto began = Clock::now();
    start();
    if (HasFatalFailure())
        return;

    // In batches of about 100 events, every 25 ms: some 2.5 s for 10 000.
    const auto sendingFrom = Clock::now();
    testsupport::sendKeyTaps(client, storm.taps);
    const double sendingSeconds = secondsSince(sendingFrom);
    ASSERT_TRUE(program->running()) << program->stderrText();

    const auto handled = waitForLog(
        [&](const SimLog& log) { return !log.intervals.empty() && log.intervals.back().value == storm.interval; },
        settleTimeout);
    const double handledSeconds = secondsSince(sendingFrom);
    ASSERT_TRUE(handled) << "the interval is " << (log().intervals.empty() ? 0 : log().intervals.back().value)
                         << ", not the " << storm.interval << " the keys imply";

    // The overlay: an odd number of f, and Shift+f (an odd number too) does nothing.
    ASSERT_TRUE(waitForFrames(3));
    const Image shot = client.screenshot();
    const Rect fullScreen{0, 0, screenWidth, screenHeight};
    const Lit ink = overlayInk(shot, fullScreen);
    const bool shown = testsupport::overlayShown(ink, screenWidth, screenHeight);
    if (!shown)
        saveForInspection(shot, "keys-no-overlay");
    EXPECT_TRUE(shown) << "no overlay after " << storm.fTaps << " f and " << storm.shiftFTaps
                             << " Shift+f: " << describe(ink);

    quit();
    const double runSeconds = secondsSince(began);
    const SimLog final = log();
    ASSERT_FALSE(final.intervals.empty());
    EXPECT_EQ(final.intervals.back().value, storm.interval) << "the last interval the program applied";
    std::size_t outOfRange = 0, notEXT = 0;
    for (const auto& call : final.intervals) {
        outOfRange += call.value < 1 || call.value > storm.interval;
        notEXT += call.extension != "EXT";
    }
    EXPECT_EQ(outOfRange, 0u) << "interval calls outside 1.." << storm.interval;
    EXPECT_EQ(notEXT, 0u);
    EXPECT_TRUE(final.malformed.empty()) << final.malformed.front();

    std::cout << storm.events << " key events sent in " << sendingSeconds << " s, all handled " << handledSeconds
              << " s after the first; run " << runSeconds << " s, " << final.swaps.size() << " frames\n";
    RecordProperty("key_events", std::to_string(storm.events));
    RecordProperty("sending_s", std::to_string(sendingSeconds));
    RecordProperty("handled_s", std::to_string(handledSeconds));
    RecordProperty("run_s", std::to_string(runSeconds));
}

// ---- resize storm ----

TEST_F(StormTest, AfterAResizeStormThePictureFollowsTheLastSize)
{
    start();
    if (HasFatalFailure())
        return;
    Display* display = client.display();

    constexpr std::uint32_t seed = 7031;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> width(1, screenWidth), height(1, screenHeight);
    constexpr int resizes = 200;
    const Rect last{100, 60, 200, 150};
    const auto from = Clock::now();
    for (int i = 0; i < resizes - 1; ++i) {
        const int w = width(random), h = height(random);
        const int x = std::uniform_int_distribution<int>(0, screenWidth - w)(random);
        const int y = std::uniform_int_distribution<int>(0, screenHeight - h)(random);
        XMoveResizeWindow(display, window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XFlush(display);
        if (i % 10 == 9)
            client.sync();
        std::this_thread::sleep_until(from + (i + 1) * 10ms);
    }
    XMoveResizeWindow(display, window, last.x, last.y, static_cast<unsigned>(last.width),
                      static_cast<unsigned>(last.height));
    client.sync();
    std::cout << "seed " << seed << ": " << resizes << " resizes in " << secondsSince(from) << " s, the last to "
              << last.width << "x" << last.height << " at " << last.x << "," << last.y << "\n";
    ASSERT_TRUE(program->running()) << program->stderrText();
    ASSERT_TRUE(waitForFrames(4)) << "no frames after the resizes";

    // The line: inside the window, centred on its middle row. A viewport left at
    // the full screen would put the line's middle at row screenHeight/2 of a
    // 480-row picture whose bottom rows are the window's: cut by the window's top
    // edge. Only shots where the line stops short of both edges tell the two
    // apart, so the test waits (the line turns) for a few such shots.
    const double centre = last.y + (last.height - 1) / 2.0;
    constexpr double tolerance = 3.0;
    int telling = 0, shots = 0;
    const auto deadline = Clock::now() + testsupport::deadline(20s);
    while (telling < 3 && Clock::now() < deadline) {
        const Image shot = client.screenshot();
        ++shots;
        const Lit outside = litPixels(shot, last, false);
        const Lit inside = litPixels(shot, last, true);
        SCOPED_TRACE("screenshot " + std::to_string(shots));
        if (outside.count != 0 || inside.count == 0 || inside.right - inside.left > 1 ||
            std::abs((inside.top + inside.bottom) / 2.0 - centre) > tolerance) {
            saveForInspection(shot, "resize-" + std::to_string(shots));
            FAIL() << "outside the window: " << describe(outside) << "; inside: " << describe(inside)
                   << "; expected one vertical line centred on row " << centre;
        }
        const bool stopsShort = inside.top >= last.y + 4 && inside.bottom <= last.y + last.height - 5;
        if (stopsShort) {
            // Where a full-screen viewport would have put this line in the window.
            const double halfLength = (inside.bottom - inside.top + 1) / 2.0 * screenHeight / last.height;
            const double glBottom = std::max(0.0, screenHeight / 2.0 - halfLength);
            const double glTop = std::min<double>(last.height, screenHeight / 2.0 + halfLength);
            const bool staleVisible = glBottom < last.height;
            const double staleMiddle = last.y + last.height - (glTop + glBottom) / 2.0 - 0.5;
            if (!staleVisible || std::abs(staleMiddle - centre) > 2 * tolerance)
                ++telling;
        }
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GE(telling, 3) << "in " << shots << " screenshots the line always ran to the window's edges";
    std::cout << shots << " screenshots, " << telling << " that tell the last size from a stale full-screen viewport\n";

    // The overlay, in the window's top-left corner, only after f.
    const Lit before = overlayInk(client.screenshot(), last);
    EXPECT_EQ(before.count, 0) << "overlay before f: " << describe(before);
    client.tapKey(XK_f);
    std::optional<Image> withOverlay;
    const auto overlayDeadline = Clock::now() + settleTimeout;
    while (!withOverlay && Clock::now() < overlayDeadline) {
        Image shot = client.screenshot();
        if (testsupport::overlayShown(overlayInk(shot, last), last.width, last.height))
            withOverlay = std::move(shot);
        else
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(withOverlay) << "no overlay in the window's corner after f";
    const Lit ink = overlayInk(*withOverlay, last);
    const Lit outside = litPixels(*withOverlay, last, false);
    EXPECT_EQ(outside.count, 0) << "outside the window: " << describe(outside);
    EXPECT_LE(ink.left, last.x + last.width / 20 + 2) << describe(ink);
    EXPECT_LE(ink.bottom, last.y + last.height / 10 + 2) << describe(ink);
    std::cout << "overlay: " << describe(ink) << "\n";

    quit();
}

} // namespace
