// The real program on a private Xvfb with swapmeter_simdisplay preloaded, a
// simulated 60 Hz display that honours swap intervals: the rate it presents at
// for the interval the arrow keys pick, how it calls the swap-interval function,
// which extension it uses; and, without the library, that it runs unpaced.

#include "ProgramUnderTest.h"

#include <Process.h>
#include <SimLog.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using simdisplay::SimLog;
using testsupport::Process;
using testsupport::XClient;
using testsupport::XvfbServer;

constexpr double simHz = 60.0;
constexpr double periodNs = 1e9 / simHz;




// Log events in the order they were written.
struct Event {
    enum class Kind { interval, swap } kind;
    std::size_t index; // into SimLog::intervals or SimLog::swaps
};

std::vector<Event> inOrder(const SimLog& log)
{
    std::vector<Event> events;
    std::size_t i = 0, s = 0;
    while (i < log.intervals.size() || s < log.swaps.size()) {
        const bool intervalFirst =
            s == log.swaps.size() || (i < log.intervals.size() && log.intervals[i].line < log.swaps[s].line);
        events.push_back(intervalFirst ? Event{Event::Kind::interval, i++} : Event{Event::Kind::swap, s++});
    }
    return events;
}

// The distinct values the interval took, in order, repeats folded.
std::vector<std::int64_t> valueChanges(const SimLog& log)
{
    std::vector<std::int64_t> values;
    for (const auto& call : log.intervals)
        if (values.empty() || values.back() != call.value)
            values.push_back(call.value);
    return values;
}

std::string describe(const std::vector<std::int64_t>& values)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out << (i ? " " : "") << values[i];
    return out.str();
}

// The program running on its own Xvfb with the simulated display preloaded.
class PacedProgram {
public:
    explicit PacedProgram(const std::string& name) : logPath(e2e::freshLogPath("simlog", name)) {}

    // Starts it and waits until it is in its frame loop.
    void start()
    {
        program = std::make_unique<Process>(testsupport::ProcessOptions{
            {e2e::programPath},
            {{"DISPLAY", server.displayName()},
             {"LD_PRELOAD", e2e::simDisplayPreload()},
             {"SWAPMETER_SIM_LOG", logPath},
             {"SWAPMETER_SIM_HZ", "60"}},
            {}});
        ASSERT_NE(client.waitForWindow("swapmeter", 10s), 0u) << program->stderrText();
        ASSERT_TRUE(waitForLog([](const SimLog& log) { return log.swaps.size() >= 5; }, 10s))
            << "no frames reached the simulated display; stderr: " << program->stderrText();
    }

    SimLog log() const { return simdisplay::readSimLog(logPath); }

    bool waitForLog(const std::function<bool(const SimLog&)>& done, std::chrono::milliseconds timeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (done(log()))
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
    }

    std::int64_t currentInterval() const
    {
        const SimLog now = log();
        return now.intervals.empty() ? 0 : now.intervals.back().value;
    }

    // Taps the key and waits until the program's frames use `expected`. A key
    // that leaves the interval as it was shows nothing to wait for: then it
    // waits long enough for the keyboard thread and a few frames.
    void press(unsigned long keysym, std::int64_t expected)
    {
        const std::int64_t before = currentInterval();
        client.tapKey(keysym);
        if (expected == before) {
            std::this_thread::sleep_for(200ms);
            EXPECT_EQ(currentInterval(), expected);
            return;
        }
        EXPECT_TRUE(waitForLog(
            [&](const SimLog& log) { return !log.intervals.empty() && log.intervals.back().value == expected; }, 2s))
            << "the interval went from " << before << " to " << currentInterval() << ", not " << expected;
    }

    // Escape, then the program must be gone with status 0 within 2 s.
    void finish()
    {
        client.tapKey(XK_Escape);
        const auto status = program->waitFor(2s);
        ASSERT_TRUE(status) << "still running 2 s after Escape";
        EXPECT_TRUE(status->exitedWith(0)) << program->stderrText();
        EXPECT_EQ(program->stderrText().find("offers no swap control"), std::string::npos)
            << "the simulated display's swap control went unseen: " << program->stderrText();
    }

    XvfbServer server{640, 480};
    XClient client{server.displayName()};
    const std::string logPath;
    std::unique_ptr<Process> program;
};

// Every swap-interval call of the run: through EXT, the first preference, and
// never below 1.
void expectEveryCallIsEXTAndAtLeastOne(const SimLog& log)
{
    ASSERT_FALSE(log.intervals.empty());
    std::size_t notEXT = 0, belowOne = 0;
    for (const auto& call : log.intervals) {
        notEXT += call.extension != "EXT";
        belowOne += call.value < 1;
    }
    EXPECT_EQ(notEXT, 0u) << "calls through " << log.intervals.front().extension << " and others";
    EXPECT_EQ(belowOne, 0u) << "interval values: " << describe(valueChanges(log));
    EXPECT_TRUE(log.malformed.empty()) << log.malformed.front();
}

// ---- the rate at each interval ----

struct KeyStep {
    unsigned long keysym;
    std::int64_t intervalAfter;
};

struct RateCase {
    const char* name;
    std::vector<KeyStep> keys;
    std::int64_t interval;
    double presentHz;
};

void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.name;
}

class PacingRateTest : public testing::TestWithParam<RateCase> {};

TEST_P(PacingRateTest, PresentsAtTheSimulatedRateOverTheInterval)
{
    const RateCase& c = GetParam();
    PacedProgram run(c.name);
    run.start();
    if (HasFatalFailure())
        return;
    for (const KeyStep& step : c.keys)
        run.press(step.keysym, step.intervalAfter);
    ASSERT_EQ(run.currentInterval(), c.interval);

    // At least 1 s of swaps, all made after the last key took effect.
    const std::int64_t from = simdisplay::monotonicNs(); // the log's clock
    auto measured = [from](const SimLog& log) {
        std::vector<simdisplay::Swap> swaps;
        for (const auto& swap : log.swaps)
            if (swap.boundaryNs >= from)
                swaps.push_back(swap);
        return swaps;
    };
    const bool enough = run.waitForLog(
        [&](const SimLog& log) {
            const auto swaps = measured(log);
            return swaps.size() >= 2 && swaps.back().boundaryNs - swaps.front().boundaryNs >= 1000000000;
        },
        3s);
    run.finish();
    ASSERT_TRUE(enough) << "less than 1 s of swaps in 3 s";

    const SimLog log = run.log();
    expectEveryCallIsEXTAndAtLeastOne(log);
    for (const auto& call : log.intervals) {
        if (call.tNs >= from) {
            ASSERT_EQ(call.value, c.interval) << "an interval call after the keys at " << call.tNs;
        }
    }
    const auto swaps = measured(log);
    ASSERT_GE(swaps.size(), 2u);
    const double seconds = static_cast<double>(swaps.back().boundaryNs - swaps.front().boundaryNs) / 1e9;
    const double rate = static_cast<double>(swaps.size() - 1) / seconds;
    std::cout << c.name << ": " << swaps.size() << " swaps over " << seconds << " s: " << rate << " Hz (expected "
              << c.presentHz << " Hz)\n";
    RecordProperty("measured_hz", std::to_string(rate));
    EXPECT_NEAR(rate, c.presentHz, c.presentHz * 0.005);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PacingRateTest,
    testing::Values(RateCase{"start", {}, 1, 60.0},
                    RateCase{"one_down", {{XK_Down, 2}}, 2, 30.0},
                    RateCase{"two_downs", {{XK_Down, 2}, {XK_Down, 3}}, 3, 20.0},
                    RateCase{"two_downs_two_ups", {{XK_Down, 2}, {XK_Down, 3}, {XK_Up, 2}, {XK_Up, 1}}, 1, 60.0},
                    // Ups at 1 leave it at 1: 60 Hz, and one Down after them makes 2, not less.
                    RateCase{"extra_ups_at_one", {{XK_Up, 1}, {XK_Up, 1}, {XK_Up, 1}}, 1, 60.0},
                    RateCase{"extra_ups_then_down", {{XK_Up, 1}, {XK_Up, 1}, {XK_Down, 2}}, 2, 30.0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- one interval call per frame, taking effect in that frame ----

TEST(PacingTest, EachFrameCallsTheIntervalOnceAndItsSwapKeepsThatSpacing)
{
    PacedProgram run("frames");
    run.start();
    if (HasFatalFailure())
        return;
    const std::vector<KeyStep> keys = {{XK_Down, 2}, {XK_Down, 3}, {XK_Up, 2}, {XK_Down, 3},
                                       {XK_Up, 2},   {XK_Up, 1},   {XK_Up, 1}};
    for (const KeyStep& step : keys) {
        run.press(step.keysym, step.intervalAfter);
        std::this_thread::sleep_for(200ms); // several frames at each value
    }
    run.finish();

    const SimLog log = run.log();
    expectEveryCallIsEXTAndAtLeastOne(log);
    EXPECT_FALSE(log.incompleteTail);
    EXPECT_EQ(describe(valueChanges(log)), "1 2 3 2 3 2 1");

    // interval, swap, interval, swap, ...: exactly one call before each swap.
    const std::vector<Event> events = inOrder(log);
    ASSERT_FALSE(events.empty());
    ASSERT_EQ(events.front().kind, Event::Kind::interval) << "a swap before any interval call";
    for (std::size_t e = 0; e < events.size(); ++e)
        ASSERT_EQ(events[e].kind, e % 2 == 0 ? Event::Kind::interval : Event::Kind::swap)
            << "log line " << e << " breaks the one-call-per-frame order";
    ASSERT_EQ(events.back().kind, Event::Kind::swap) << "the last frame never swapped";

    // Swap i belongs to the frame of interval call i; each is spaced from the
    // previous swap by that call's value in periods, or more if the frame was late.
    std::size_t late = 0, checked = 0;
    for (std::size_t i = 1; i < log.swaps.size(); ++i) {
        const std::int64_t interval = log.intervals[i].value;
        const std::int64_t spacingNs = log.swaps[i].boundaryNs - log.swaps[i - 1].boundaryNs;
        const std::int64_t periods = log.swaps[i].k - log.swaps[i - 1].k;
        ASSERT_LT(std::abs(static_cast<double>(spacingNs) - static_cast<double>(periods) * periodNs), 2.0)
            << "swap " << i << " is not on a retrace boundary";
        ASSERT_GE(periods, interval) << "swap " << i << " came " << periods << " periods after the previous one, "
                                     << "its frame set " << interval;
        ++checked;
        if (periods > interval) {
            ++late;
            std::cout << "late frame: swap " << i << " came " << periods << " periods after the previous, interval "
                      << interval << "\n";
        }
    }
    std::cout << checked << " frames checked, " << late << " late\n";
    RecordProperty("frames", std::to_string(checked));
    RecordProperty("late_frames", std::to_string(late));
    EXPECT_GE(checked, 40u);
    EXPECT_LE(late * 50, checked) << late << " of " << checked << " frames were late (more than 2 %)";
}

// ---- without the simulated display ----

TEST(PacingTest, WithoutSwapControlRunsUnpacedAndSaysSoOnce)
{
    XvfbServer server(640, 480);
    XClient client(server.displayName());
    Process program({{e2e::programPath},
                     {{"DISPLAY", server.displayName()}},
                     {"LD_PRELOAD", "SWAPMETER_SIM_LOG", "SWAPMETER_SIM_HZ"}});
    ASSERT_NE(client.waitForWindow("swapmeter", 10s), 0u) << program.stderrText();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(program.running()) << program.stderrText();
    const auto pressed = std::chrono::steady_clock::now();
    client.tapKey(XK_Escape);
    const auto status = program.waitFor(2s);
    ASSERT_TRUE(status) << "still running 2 s after Escape";
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 2s);
    EXPECT_TRUE(status->exitedWith(0)) << program.stderrText();
    EXPECT_EQ(program.stderrText(), e2e::unpacedLine);
}

// ---- the library in programs that never swap ----

TEST(PacingTest, LibraryLeavesProgramsWithoutGLXAlone)
{
    const std::string logPath = e2e::freshLogPath("simlog", "no-glx");
    Process program({{"/bin/sh", "-c", "echo hello"},
                     {{"LD_PRELOAD", e2e::simDisplayPreload()}, {"SWAPMETER_SIM_LOG", logPath}},
                     {}});
    const auto status = program.waitFor(5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(0));
    EXPECT_EQ(program.stdoutText(), "hello\n");
    EXPECT_EQ(program.stderrText(), "");
    EXPECT_TRUE(simdisplay::readSimLog(logPath).missing) << "a log made by a program that never swapped";
}

} // namespace
