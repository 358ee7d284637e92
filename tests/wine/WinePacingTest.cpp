// swapmeter.exe under wine on the simulated display: Down and Up step the
// interval, each frame calls wglSwapIntervalEXT once and wine passes every call
// on to GLX, and each swap lands that many retraces after the one before (late
// frames told from faults as on Linux, FramePacing.h); at 60, 144 and 240 Hz no
// frame comes early or is held too long (the rates are measured, not judged).

#include "WineProgram.h"

#include <gtest/gtest.h>

#include <FramePacing.h>
#include <SimLog.h>
#include <TestTime.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using simdisplay::SimLog;
using winetest::WineProgram;
using winetest::WineRunOptions;

// The spacing of every swap after the first: a fault (a frame sooner than its
// interval, or held past its retrace) fails at once; late frames, whose work
// the machine did not finish in time, are reported (FramePacing.h).
simdisplay::FrameReport checkSpacing(const SimLog& log, double hz)
{
    const simdisplay::FrameReport report = simdisplay::checkSpacing(log, 1, 1e9 / hz);
    for (const std::string& fault : report.faults)
        ADD_FAILURE() << fault;
    for (const std::string& late : report.lateFrames)
        std::cout << "late frame: " << late << "\n";
    return report;
}

std::string intervalSteps(const SimLog& log)
{
    std::ostringstream out;
    std::int64_t last = 0;
    for (const auto& call : log.intervals)
        if (call.value != last) {
            out << (last ? " " : "") << call.value;
            last = call.value;
        }
    return out.str();
}

std::set<std::string> functionsUsed(const SimLog& log)
{
    std::set<std::string> used;
    for (const auto& call : log.intervals)
        used.insert(call.extension);
    return used;
}

// Swaps per second from the first swap at or after `fromNs` to the last.
double rateSince(const SimLog& log, std::int64_t fromNs)
{
    const auto first = std::find_if(log.swaps.begin(), log.swaps.end(),
                                    [&](const simdisplay::Swap& s) { return s.boundaryNs >= fromNs; });
    if (first == log.swaps.end() || first == log.swaps.end() - 1)
        return 0.0;
    const double seconds = static_cast<double>(log.swaps.back().boundaryNs - first->boundaryNs) / 1e9;
    return static_cast<double>(log.swaps.end() - first - 1) / seconds;
}

TEST(WinePacingTest, DownAndUpStepTheIntervalAndEverySwapKeepsItsFramesSpacing)
{
    WineProgram run("steps", WineRunOptions{320, 240, 60.0, false});
    run.start();
    if (HasFatalFailure())
        return;
    struct Step {
        unsigned long keysym;
        std::int64_t after;
    };
    // The Up at 1 shows only through the Down after it: 2, not 1. The
    // keypad's 8 and 2 with Num Lock off (KP_Up, KP_Down) are not the arrows,
    // as on X11: they change nothing, which the interval's steps show at the end.
    const Step steps[] = {{XK_Down, 2},    {XK_Down, 3}, {XK_KP_Up, 3}, {XK_KP_Down, 3}, {XK_Up, 2},
                          {XK_Up, 1},      {XK_Up, 1},   {XK_Down, 2},  {XK_KP_Down, 2}, {XK_Up, 1}};
    constexpr std::size_t framesAtEach = 10;
    std::ostringstream rates;
    for (const Step& step : steps) {
        const bool changes = step.after != run.currentInterval();
        if (changes) {
            ASSERT_TRUE(run.tapAndWaitForInterval(step.keysym, step.after))
                << "the interval is " << run.currentInterval() << ", not " << step.after;
        } else {
            run.client().tapKey(step.keysym);
        }
        const std::int64_t from = simdisplay::monotonicNs();
        ASSERT_TRUE(run.waitForFrames(framesAtEach)) << "frames stopped at interval " << step.after;
        if (changes)
            rates << " " << step.after << ": " << rateSince(run.log(), from) << " Hz";
    }
    const auto status = run.quitWithEscape();
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << run.process().stderrText();
    EXPECT_EQ(run.process().stderrText(), "");

    const SimLog log = run.log();
    EXPECT_TRUE(log.malformed.empty()) << log.malformed.front();
    EXPECT_FALSE(log.incompleteTail);
    ASSERT_EQ(intervalSteps(log), "1 2 3 2 1 2 1");
    ASSERT_EQ(simdisplay::checkOneCallPerFrame(log), "") << "not one interval call per frame";
    const std::set<std::string> used = functionsUsed(log);
    EXPECT_EQ(used.size(), 1u) << "wine switched between GLX swap-interval functions";
    const simdisplay::FrameReport spacing = checkSpacing(log, 60.0);
    std::cout << spacing.frames << " frames, " << spacing.late << " late; GLX function: glXSwapInterval"
              << *used.begin() << "; rates" << rates.str() << "\n";
    RecordProperty("frames", std::to_string(spacing.frames));
    RecordProperty("late_frames", std::to_string(spacing.late));
    RecordProperty("glx_function", "glXSwapInterval" + *used.begin());
    RecordProperty("rates", rates.str());
    EXPECT_GE(spacing.frames, framesAtEach * std::size(steps));
    EXPECT_TRUE(spacing.lateWithinAllowance()) << spacing.late << " of " << spacing.frames << " frames late";
}

// ---- at other retrace rates ----

struct RateCase {
    const char* name;
    double hz;
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.name;
}

class WineRetraceRateTest : public testing::TestWithParam<RateCase> {};

TEST_P(WineRetraceRateTest, NoFrameComesBeforeItsRetrace)
{
    const double hz = GetParam().hz;
    WineProgram run("rate-" + std::to_string(static_cast<int>(hz)), WineRunOptions{320, 240, hz, false});
    run.start();
    if (HasFatalFailure())
        return;
    // Past the first frames, two simulated seconds of swaps.
    ASSERT_TRUE(run.waitForFrames(10));
    const std::int64_t from = simdisplay::monotonicNs();
    const auto enough = run.waitForLog(
        [&](const SimLog& log) { return !log.swaps.empty() && log.swaps.back().boundaryNs - from >= 2000000000; },
        testsupport::deadline(std::chrono::milliseconds(20s)));
    ASSERT_TRUE(enough) << "less than 2 s of swaps";
    const auto status = run.quitWithEscape();
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << run.process().stderrText();

    const SimLog log = run.log();
    EXPECT_EQ(intervalSteps(log), "1");
    EXPECT_EQ(simdisplay::checkOneCallPerFrame(log), "") << "not one interval call per frame";
    const simdisplay::FrameReport spacing = checkSpacing(log, hz);
    const double rate = rateSince(log, from);
    std::cout << hz << " Hz display: " << rate << " Hz presented over 2 s, " << spacing.late << " of "
              << spacing.frames << " frames late\n";
    RecordProperty("presented_hz", std::to_string(rate));
    RecordProperty("late_frames", std::to_string(spacing.late));
    RecordProperty("frames", std::to_string(spacing.frames));
}

INSTANTIATE_TEST_SUITE_P(Displays, WineRetraceRateTest,
                         testing::Values(RateCase{"60Hz", 60.0}, RateCase{"144Hz", 144.0}, RateCase{"240Hz", 240.0}),
                         testing::PrintToStringParamName());

} // namespace
