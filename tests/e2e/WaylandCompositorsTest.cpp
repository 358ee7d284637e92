// The real program as a native Wayland client of the compositors users run
// beside weston: sway 1.7 (wlroots), whose `swaymsg kill` sends
// xdg_toplevel.close and whose wtype adds a new keyboard to the seat for each
// run; and mutter 43, GNOME's, with its real 60 Hz frame clock and keys (and
// its Alt+F4 close) through its remote-desktop interface. Both headless.

#include <gtest/gtest.h>

#include "ProgramUnderTest.h"
#include "WaylandRun.h"

#include <MutterHeadless.h>
#include <Process.h>
#include <SimLog.h>
#include <SwayHeadless.h>
#include <TestTime.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using e2e::Pacing;
using e2e::WaylandRun;
using simdisplay::SimLog;
using testsupport::deadline;

constexpr int outputWidth = 640;
constexpr int outputHeight = 480;

// Ends with status 0 within the deadline, having printed only what its display makes it say.
void expectCleanEnd(WaylandRun& run, const char* after)
{
    const auto status = run.program->waitFor(deadline(5s));
    ASSERT_TRUE(status) << "still running " << deadline(5s).count() << " ms after " << after;
    EXPECT_TRUE(status->exitedWith(0)) << "signal " << status->signal.value_or(0) << "\n" << run.program->stderrText();
    EXPECT_EQ(run.program->stderrText(), run.expectedStderr());
    EXPECT_EQ(run.program->stdoutText(), "");
}

// ---- sway ----

using SwayTest = e2e::CompositorTest<testsupport::SwayHeadless, outputWidth, outputHeight>;

TEST_F(SwayTest, TheCompositorsCloseRequestEndsWithStatusZero)
{
    WaylandRun run(*compositor, "swayClose", Pacing::honoursEvery);
    run.start();
    ASSERT_TRUE(run.waitUntilRunning()) << "no frames; stderr: " << run.program->stderrText();
    // The focused window, the program's only one, gets xdg_toplevel.close.
    ASSERT_TRUE(compositor->command({"kill"}));
    expectCleanEnd(run, "swaymsg kill");
}

// Each wtype run is a keyboard the seat gains and loses: the program must take
// each new one, or the keys after the first run go nowhere.
TEST_F(SwayTest, KeysFromEveryNewKeyboardOfTheSeatArrive)
{
    WaylandRun run(*compositor, "swayKeys", Pacing::honoursEvery);
    run.start();
    ASSERT_TRUE(run.waitUntilRunning()) << "no frames; stderr: " << run.program->stderrText();
    for (std::int64_t interval = 2; interval <= 4; ++interval) {
        ASSERT_TRUE(compositor->type({"-k", "Down"}));
        ASSERT_TRUE(run.waitForInterval(interval)) << "the interval is " << run.currentInterval() << " after "
                                                   << interval - 1 << " wtype runs of Down";
    }
    ASSERT_TRUE(compositor->type({"-k", "Escape"}));
    expectCleanEnd(run, "Escape");
}

// ---- mutter ----

using MutterTest = e2e::CompositorTest<testsupport::MutterHeadless, outputWidth, outputHeight>;

// The swaps' periods from `first` on, in milliseconds, sorted.
std::vector<double> sortedPeriodsMs(const SimLog& log, std::size_t first)
{
    std::vector<double> periods;
    for (std::size_t i = std::max<std::size_t>(first, 1); i < log.swaps.size(); ++i)
        periods.push_back(static_cast<double>(log.swaps[i].boundaryNs - log.swaps[i - 1].boundaryNs) / 1e6);
    std::sort(periods.begin(), periods.end());
    return periods;
}

// Mesa's EGL and mutter's own frame clock, nothing simulated: frames come at
// the virtual monitor's 60 Hz, and the Down that asks for 2 is shown at the
// rate of 1, as the one line at start says it will be.
TEST_F(MutterTest, PacesAtItsFrameClockAndIntervalTwoIsShownAtTheRateOfOne)
{
    WaylandRun run(*compositor, "mutterPacing", Pacing::driverLogged);
    run.start();
    ASSERT_TRUE(run.waitUntilRunning(20)) << "no frames; stderr: " << run.program->stderrText()
                                          << "\nmutter: " << compositor->process().stderrText();
    constexpr std::size_t measured = 120;
    const auto measure = [&](const char* what) {
        const std::size_t from = run.log().swaps.size();
        EXPECT_TRUE(run.waitForFrames(measured)) << "fewer than " << measured << " frames " << what;
        const SimLog log = run.log();
        const std::vector<double> periods = sortedPeriodsMs(log, from + 1);
        if (periods.empty())
            return 0.0;
        const double median = periods[periods.size() / 2];
        std::cout << what << ": " << e2e::swapRate(log, from) << " Hz over " << log.swaps.size() - from
                  << " frames, median period " << median << " ms\n";
        RecordProperty(std::string("median_period_ms_") + (what[0] == 'a' ? "1" : "2"), std::to_string(median));
        return median;
    };
    // Never faster than the monitor: the frame clock paces. A slow build or a
    // busy machine may miss retraces, so only a plain build's frames must keep up.
    const double atOne = measure("at interval 1");
    EXPECT_GE(atOne, 15.0) << "faster than the 60 Hz monitor";
    if (testsupport::timeScale() == 1.0) {
        EXPECT_LE(atOne, 18.5) << "slower than the 60 Hz monitor";
    }

    ASSERT_TRUE(compositor->tapKey(XK_Down));
    ASSERT_TRUE(run.waitForInterval(2)) << "the interval is " << run.currentInterval() << " after Down";
    const double atTwo = measure("asking for interval 2");
    EXPECT_GE(atTwo, 15.0) << "faster than the 60 Hz monitor";
    EXPECT_LE(atTwo, 0.75 * 2 * 1000.0 / 60.0 * testsupport::timeScale())
        << "interval 2 waited two retraces: Mesa's cap at 1 no longer holds, and the line at start is wrong";

    ASSERT_TRUE(compositor->tapKey(XK_Escape));
    expectCleanEnd(run, "Escape");
}

// Down held for a while: the program repeats it as the compositor's
// repeat_info says, as X11's autorepeat would, and stops at the release. The
// display caps at 1 and runs fast, so that every frame shows when the interval changed.
TEST_F(MutterTest, AHeldKeyRepeatsAtTheCompositorsRateUntilItIsReleased)
{
    const auto repeat = compositor->keyRepeat(deadline(5s));
    ASSERT_TRUE(repeat && repeat->rate > 0) << "mutter's keyboard announces no key repeat";
    const double hz = 240.0 / testsupport::timeScale();
    WaylandRun run(*compositor, "mutterRepeat", Pacing::capsAtOne, hz);
    run.start();
    ASSERT_TRUE(run.waitUntilRunning()) << "no frames; stderr: " << run.program->stderrText();

    const auto held = std::chrono::milliseconds(repeat->delayMs) + 1s;
    const std::int64_t pressedNs = simdisplay::monotonicNs();
    ASSERT_TRUE(compositor->notifyKeysym(XK_Down, true));
    std::this_thread::sleep_for(held);
    ASSERT_TRUE(compositor->notifyKeysym(XK_Down, false));
    const std::int64_t releasedNs = simdisplay::monotonicNs();
    // Past a whole repeat delay after the release, nothing more may come.
    std::this_thread::sleep_for(std::chrono::milliseconds(repeat->delayMs) + 200ms);
    ASSERT_TRUE(run.waitForFrames(3));
    const SimLog log = run.log();
    ASSERT_TRUE(compositor->tapKey(XK_Escape));
    expectCleanEnd(run, "Escape");

    // When each value first showed: the press, then each repeat.
    std::vector<std::int64_t> changes;
    std::int64_t last = 1;
    for (const auto& call : log.intervals)
        if (call.value != last) {
            EXPECT_EQ(call.value, last + 1) << "the interval jumped";
            changes.push_back(call.tNs);
            last = call.value;
        }
    ASSERT_GE(changes.size(), 2u) << "no repeat while Down was held " << held.count() << " ms";
    const double frameMs = 1000.0 / hz;
    const double firstRepeatMs = static_cast<double>(changes[1] - changes[0]) / 1e6;
    std::vector<double> spacing;
    for (std::size_t i = 2; i < changes.size(); ++i)
        spacing.push_back(static_cast<double>(changes[i] - changes[i - 1]) / 1e6);
    std::sort(spacing.begin(), spacing.end());
    const double periodMs = 1000.0 / repeat->rate;
    const double medianMs = spacing.empty() ? 0.0 : spacing[spacing.size() / 2];
    // As many repeats as the rate gives in the time held past the delay, a
    // press or release that reached the program a little late aside.
    const double heldMs = static_cast<double>(releasedNs - pressedNs) / 1e6;
    const double expectedRepeats = (heldMs - repeat->delayMs) / periodMs;
    std::cout << "repeat_info " << repeat->rate << "/s after " << repeat->delayMs << " ms; held " << heldMs
              << " ms: " << changes.size() - 1 << " repeats (" << expectedRepeats << " expected), the first after "
              << firstRepeatMs << " ms, then every " << medianMs << " ms (median); interval ends at " << last
              << "\n";
    EXPECT_GE(firstRepeatMs, repeat->delayMs - 2 * frameMs);
    EXPECT_NEAR(medianMs, periodMs, std::max(periodMs * 0.2, 2 * frameMs));
    EXPECT_NEAR(static_cast<double>(changes.size() - 1), expectedRepeats, 2.0 + expectedRepeats * 0.1);
    EXPECT_LE(changes.back(), releasedNs + static_cast<std::int64_t>(2 * periodMs * 1e6)) << "repeats after the release";
}

// Alt+F4, mutter's close binding, sends the focused window xdg_toplevel.close.
TEST_F(MutterTest, TheCompositorsCloseRequestEndsWithStatusZero)
{
    WaylandRun run(*compositor, "mutterClose", Pacing::honoursEvery);
    run.start();
    ASSERT_TRUE(run.waitUntilRunning()) << "no frames; stderr: " << run.program->stderrText();
    ASSERT_TRUE(compositor->tapKey(XK_F4, {XK_Alt_L}));
    expectCleanEnd(run, "Alt+F4");
}

} // namespace
