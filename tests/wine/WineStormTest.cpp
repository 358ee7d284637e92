// swapmeter.exe under wine on the simulated display at 240 Hz: a seeded storm of
// a few thousand key events (arrows, f and Shift+f, other keys) must end at the
// interval and the overlay state the sequence implies.

#include "WineProgram.h"

#include <gtest/gtest.h>

#include <KeyTaps.h>
#include <OverlayCorner.h>
#include <SimLog.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using simdisplay::SimLog;
using winetest::WineProgram;
using winetest::WineRunOptions;

constexpr int screenWidth = 320;
constexpr int screenHeight = 240;
// Frames stay short enough at the storm's intervals to show its end soon.
constexpr std::int64_t storming = 10;

using Tap = testsupport::KeyTap;

// The taps, and what the program must make of them: Up stops at 1, each f
// (not Shift+f) toggles the overlay, other keys do nothing.
struct Storm {
    std::vector<Tap> taps;
    std::size_t events = 0;
    std::int64_t interval = 1;
    std::int64_t highest = 1;
    int upsAtOne = 0;
    int fTaps = 0;

    void add(Tap tap)
    {
        taps.push_back(tap);
        events += testsupport::eventsOf(tap);
        if (tap.keysym == XK_Up && interval > 1)
            --interval;
        else if (tap.keysym == XK_Up)
            ++upsAtOne;
        else if (tap.keysym == XK_Down)
            highest = std::max(highest, ++interval);
        else if (tap.keysym == XK_f && !tap.shift)
            ++fTaps;
    }
};

Storm makeStorm(std::uint32_t seed, std::size_t events)
{
    std::mt19937 random(seed);
    const Tap keys[] = {{XK_Up, false},   {XK_Down, false}, {XK_f, false},     {XK_f, true},
                        {XK_g, false},    {XK_h, false},    {XK_Left, false},  {XK_space, false},
                        {XK_Return, true}, {XK_Up, true}};
    std::discrete_distribution<int> pick({30, 28, 8, 6, 6, 4, 6, 4, 4, 4});
    std::uniform_int_distribution<int> runLength(1, 6);
    Storm storm;
    while (storm.events < events) {
        const Tap tap = keys[pick(random)];
        for (int n = runLength(random); n > 0; --n) {
            if (tap.keysym == XK_Down && storm.interval >= storming)
                break;
            storm.add(tap);
        }
    }
    // The overlay ends shown.
    if (storm.fTaps % 2 == 0)
        storm.add({XK_f, false});
    // Above every value it took: once the frames use it, every key before it was handled.
    const std::int64_t above = storm.highest + 1;
    while (storm.interval < above)
        storm.add({XK_Down, false});
    return storm;
}

TEST(WineStormTest, AFewThousandKeyEventsLeaveTheIntervalAndOverlayTheyImply)
{
    constexpr std::uint32_t seed = 20261224;
    const Storm storm = makeStorm(seed, 3000);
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
        winetest::scaled(std::chrono::milliseconds(30s)));
    const double handledSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sendingFrom).count();
    ASSERT_TRUE(handled) << "the interval is " << run.currentInterval() << ", not the " << storm.interval
                         << " the keys imply; stderr: " << run.process().stderrText();

    ASSERT_TRUE(run.waitForFrames(3));
    const testsupport::Image shot = client.screenshot();
    // The overlay's corner: the top fifth, left half.
    const int ink = testsupport::cornerInk(shot, screenWidth / 2, screenHeight / 5);
    if (ink < 20)
        shot.savePpm(testsupport::scratchDirectory() + "/wine-storm-no-overlay.ppm");
    EXPECT_GE(ink, 20) << "no overlay after an odd number of f";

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
