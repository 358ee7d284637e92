// swapmeter.exe under wine on the simulated display: f shows the overlay and f
// again hides it, with Ctrl or Alt held too (Shift+f does neither), and on 16-, 24- and 30-bit screens it
// draws its line and what it shows is the simulated rate, read against every
// text from 20.0 to 90.0 Hz drawn here with the same Hud, font lookup and
// camera on a native GL context of the same size.

#include "WineProgram.h"

#include <gtest/gtest.h>

#include <OverlayCorner.h>
#include <OverlayReading.h>
#include <ReferenceOverlay.h>
#include <TestTime.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::Image;
using winetest::readCorner;
using winetest::Reading;
using winetest::WineProgram;
using winetest::WineRunOptions;

// The Hud's size follows the window's: references and program share one screen size.
constexpr int screenWidth = 640;
constexpr int screenHeight = 480;
constexpr int cornerWidth = screenWidth / 4;
constexpr int cornerHeight = screenHeight / 10;

int ink(const Image& shot)
{
    return testsupport::overlayInk(shot).count;
}

std::optional<Image> waitForShot(testsupport::XClient& client, const std::function<bool(const Image&)>& ready)
{
    const auto deadline = std::chrono::steady_clock::now() + testsupport::deadline(std::chrono::milliseconds(10s));
    do {
        Image shot = client.screenshot();
        if (ready(shot))
            return shot;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

// ---- f, with Ctrl or Alt too, and Shift+f ----

TEST(WineOverlayTest, FShowsAndHidesItWithCtrlOrAltTooAndShiftFDoesNeither)
{
    WineProgram run("overlay-keys", WineRunOptions{screenWidth, screenHeight, 60.0, false});
    run.start();
    if (HasFatalFailure())
        return;
    testsupport::XClient& client = run.client();
    ASSERT_TRUE(run.waitForFrames(3));
    EXPECT_EQ(ink(client.screenshot()), 0) << "overlay shown at start";

    struct Step {
        const char* what;
        std::vector<unsigned long> modifiers;
        bool shownAfter;
    };
    // As on X11, Ctrl and Alt leave the key f; Shift makes it F.
    const Step steps[] = {{"f shows it", {}, true},
                          {"Shift+f leaves it shown", {XK_Shift_L}, true},
                          {"f hides it", {}, false},
                          {"Shift+f leaves it hidden", {XK_Shift_L}, false},
                          {"Ctrl+f shows it", {XK_Control_L}, true},
                          {"Alt+f hides it", {XK_Alt_L}, false},
                          {"Ctrl+Shift+f leaves it hidden", {XK_Control_L, XK_Shift_L}, false},
                          {"Alt+f shows it", {XK_Alt_L}, true},
                          {"Ctrl+f hides it", {XK_Control_L}, false}};
    bool shown = false;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        client.tapKeyHolding(XK_f, step.modifiers);
        if (step.shownAfter == shown) {
            // Keys are handled in order: once a Down after it has taken effect
            // (and its Up), so has this one; a frame later it is on screen.
            ASSERT_TRUE(run.tapAndWaitForInterval(XK_Down, 2));
            ASSERT_TRUE(run.tapAndWaitForInterval(XK_Up, 1));
            ASSERT_TRUE(run.waitForFrames(2));
            const int lit = ink(client.screenshot());
            EXPECT_TRUE(step.shownAfter ? lit >= testsupport::shownInk(screenWidth, screenHeight) : lit == 0) << "ink " << lit;
        } else {
            EXPECT_TRUE(waitForShot(client, [&](const Image& shot) {
                return step.shownAfter ? testsupport::overlayShown(shot) : ink(shot) == 0;
            })) << "the overlay did not change";
        }
        shown = step.shownAfter;
    }
    const auto status = run.quitWithEscape();
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << run.process().stderrText();
    EXPECT_EQ(run.process().stderrText(), "");
}

// ---- the rate it reads ----

// The screens the program must start on: wine lists only 5-6-5 formats on a
// 16-bit screen and only 10-10-10-2 double-buffered ones on a 30-bit screen.
struct ScreenCase {
    const char* name;
    int depth;
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

class WineOverlayRateTest : public testing::TestWithParam<ScreenCase> {};

TEST_P(WineOverlayRateTest, DrawsTheLineAndReadsTheSimulatedRateAtIntervalsOneAndTwo)
{
    const ScreenCase& screen = GetParam();
    testsupport::XvfbServer referenceServer(screenWidth, screenHeight);
    testsupport::ReferenceOverlay reference(referenceServer.displayName(), cornerWidth, cornerHeight);
    ASSERT_TRUE(reference.realized());
    std::vector<std::pair<double, Image>> texts;
    for (int tenths = 200; tenths <= 900; ++tenths)
        texts.emplace_back(tenths / 10.0, reference.corner(tenths / 10.0));

    WineRunOptions options{screenWidth, screenHeight, 60.0, false};
    options.depth = screen.depth;
    WineProgram run(std::string("overlay-rate-") + screen.name, options);
    run.start();
    if (HasFatalFailure())
        return;
    const Image first = run.client().screenshot();
    const testsupport::LineColumns line = testsupport::lineColumnsInMiddleRow(first);
    ASSERT_LE(line.left, line.right) << "no line in the middle row";
    EXPECT_LE(line.right - line.left, screenWidth / 8) << "more than a line lit";
    EXPECT_TRUE(testsupport::lineIsWhite(first, line)) << "the line is not white";
    run.client().tapKey(XK_f);
    ASSERT_TRUE(waitForShot(run.client(), [](const Image& shot) { return testsupport::overlayShown(shot); })) << "no overlay";

    struct Case {
        std::int64_t interval;
        double hz;
    };
    std::ostringstream all;
    for (const Case c : {Case{1, 60.0}, Case{2, 30.0}}) {
        SCOPED_TRACE("interval " + std::to_string(c.interval));
        if (run.currentInterval() != c.interval) {
            ASSERT_TRUE(run.tapAndWaitForInterval(XK_Down, c.interval));
        }
        ASSERT_TRUE(run.waitForFrames(10));
        // Each shown rate is one frame's, timed by the program: on a busy
        // machine its timestamps stray by milliseconds (measured under full
        // load: readings of 50 to 83 Hz at 60, their median 62.5), though the
        // swaps stay on their retraces. The median tells that from a program
        // showing another quantity (an average, the drawing time alone, the
        // wrong interval), which lies far outside 10 %.
        constexpr int samples = 20;
        std::vector<double> rates;
        for (int i = 0; i < samples; ++i) {
            const Image shot = run.client().screenshot();
            const Reading r = readCorner(shot, texts);
            all << c.interval << ": " << (r.read ? std::to_string(r.rate).substr(0, 4) + " Hz" : std::string("unread"))
                << " (" << r.best << " vs " << r.second << ")\n";
            if (r.read)
                rates.push_back(r.rate);
            else
                shot.savePpm(testsupport::scratchDirectory() + "/wine-overlay-unread-" + screen.name + "-" +
                             std::to_string(c.interval) + "-" + std::to_string(i) + ".ppm");
            ASSERT_TRUE(run.waitForFrames(1));
        }
        ASSERT_GE(rates.size() * 2, static_cast<std::size_t>(samples))
            << "most readings are no text from 20.0 to 90.0 Hz:\n" << all.str();
        std::nth_element(rates.begin(), rates.begin() + rates.size() / 2, rates.end());
        const double median = rates[rates.size() / 2];
        EXPECT_NEAR(median, c.hz, c.hz * 0.1) << "the median reading; all of them:\n" << all.str();
        RecordProperty("median_hz_interval_" + std::to_string(c.interval), std::to_string(median));
    }
    RecordProperty("readings", all.str());
    std::cout << all.str();
    const auto status = run.quitWithEscape();
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << run.process().stderrText();
    EXPECT_EQ(run.process().stderrText(), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, WineOverlayRateTest,
                         testing::Values(ScreenCase{"depth16", 16}, ScreenCase{"depth24", 24}, ScreenCase{"depth30", 30}),
                         testing::PrintToStringParamName());

} // namespace
