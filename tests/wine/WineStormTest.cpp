// swapmeter.exe under wine on the simulated display at 240 Hz: a seeded storm of
// a few thousand key events (arrows, f and Shift+f, other keys) must end at the
// interval and the overlay state the sequence implies.

#include "WineProgram.h"

#include <gtest/gtest.h>

#include <KeyStorm.h>
#include <OverlayCorner.h>
#include <SimLog.h>
#include <TestTime.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using simdisplay::SimLog;
using winetest::WineProgram;
using winetest::WineRunOptions;

constexpr int screenWidth = 320;
constexpr int screenHeight = 240;

TEST(WineStormTest, AFewThousandKeyEventsLeaveTheIntervalAndOverlayTheyImply)
{
    constexpr std::uint32_t seed = 20261224;
    // The Linux build's storm (KeyStorm.h), a third as long: wine's input path is slower.
    const testsupport::KeyStorm storm = testsupport::makeKeyStorm(seed, 3000);
    std::cout << "seed " << seed << ": " << storm.taps.size() << " taps, " << storm.events << " events, "
              << storm.upsAtOne << " Ups at 1, " << storm.fTaps << " f; the interval ends at " << storm.interval
              << "\n";
    ASSERT_GE(storm.upsAtOne, 10) << "the floor at 1 is hardly tried";

    WineProgram run("storm", WineRunOptions{screenWidth, screenHeight, 240.0, false});
    run.start();
    if (HasFatalFailure())
        return;
    testsupport::XClient& client = run.client();
    const auto sendingFrom = std::chrono::steady_clock::now();
    // About 100 events every 25 ms: many times what held keys repeat at.
    testsupport::sendKeyTaps(client, storm.taps);
    const auto handled = run.waitForLog(
        [&](const SimLog& log) { return !log.intervals.empty() && log.intervals.back().value == storm.interval; },
        testsupport::deadline(std::chrono::milliseconds(30s)));
    const double handledSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sendingFrom).count();
    ASSERT_TRUE(handled) << "the interval is " << run.currentInterval() << ", not the " << storm.interval
                         << " the keys imply; stderr: " << run.process().stderrText();

    ASSERT_TRUE(run.waitForFrames(3));
    const testsupport::Image shot = client.screenshot();
    const int ink = testsupport::overlayInk(shot).count;
    if (!testsupport::overlayShown(shot))
        shot.savePpm(testsupport::scratchDirectory() + "/wine-storm-no-overlay.ppm");
    EXPECT_GE(ink, testsupport::shownInk(shot.width, shot.height)) << "no overlay after an odd number of f";

    const auto status = run.quitWithEscape();
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << run.process().stderrText();
    EXPECT_EQ(run.process().stderrText(), "");

    const SimLog log = run.log();
    std::size_t outOfRange = 0;
    for (const auto& call : log.intervals)
        outOfRange += call.value < 1 || call.value > storm.interval;
    EXPECT_EQ(outOfRange, 0u) << "interval calls outside 1.." << storm.interval;
    EXPECT_EQ(log.intervals.back().value, storm.interval);
    std::cout << storm.events << " events handled " << handledSeconds << " s after the first was sent; "
              << log.swaps.size() << " frames\n";
    RecordProperty("events", std::to_string(storm.events));
    RecordProperty("handled_s", std::to_string(handledSeconds));
}

} // namespace
