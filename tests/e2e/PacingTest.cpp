// The real program on a private Xvfb with swapmeter_simdisplay preloaded, a
// simulated display that honours swap intervals: every frame asks for the
// interval the arrow keys imply, exactly once and through the preferred
// extension, and the display then spaces its swaps by that many retraces; each
// swap-control extension offered alone paces the same way through its own
// function; and, where none is offered (even though the display hands out the
// functions' pointers) or without the library, that it runs unpaced and says so.
// The keys and the extensions are paced on Mesa's llvmpipe and on zink over
// lavapipe alike.
//
// What is checked is what the program controls. A frame whose work was not done
// by its due retrace is late: the machine gave it no CPU in time, and a few of
// those are allowed (FramePacing.h). Rates belong to the bench.

#include "ProgramUnderTest.h"

#include <FramePacing.h>
#include <Process.h>
#include <RuntimeDirectory.h>
#include <SimLog.h>
#include <TestTime.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using simdisplay::SimLog;
using testsupport::deadline;
using testsupport::Process;
using testsupport::XClient;
using testsupport::XvfbServer;

// 60 Hz, slower in builds that draw slower, so that a frame's work fits a
// retrace as it does on a real display; the spacing in retraces is what counts.
const double simHz = 60.0 / testsupport::timeScale();
const double periodNs = 1e9 / simHz;
// Frames checked at the interval the keys leave.
constexpr std::size_t framesToCheck = 30;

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

std::string simHzText()
{
    std::ostringstream out;
    out << simHz;
    return out.str();
}

// The GL driver the program draws with under the simulated display: Mesa's
// llvmpipe, or zink over lavapipe (Vulkan on the CPU), which offers swap
// control of its own and presents through another path.
struct Driver {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
};

void PrintTo(const Driver& driver, std::ostream* os) { *os << driver.name; }

const Driver llvmpipe{"llvmpipe", {}};
const Driver zink{"zink", {{"MESA_LOADER_DRIVER_OVERRIDE", "zink"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}};
const auto drivers = testing::Values(llvmpipe, zink);

// Under a sanitizer zink over lavapipe takes hundreds of milliseconds a frame
// here: too slow to check pacing, and its code is none of the program's.
#define SKIP_SLOW_DRIVER(driver)                                                                                    \
    if (SWAPMETER_SANITIZED && std::string((driver).name) == zink.name)                                          \
    GTEST_SKIP() << "zink draws too slowly under a sanitizer to check pacing; the plain build runs it"

// The program running on its own small Xvfb with the simulated display preloaded.
class PacedProgram {
public:
    // `offered`: the swap-control extensions the display offers; all three when not given.
    explicit PacedProgram(const std::string& name, std::optional<std::string> offered = std::nullopt,
                          const Driver& driver = llvmpipe)
        : logPath(e2e::freshLogPath("simlog", name + std::string("-") + driver.name)), offered(std::move(offered)),
          driver(driver)
    {
    }

    // Starts it and waits until it is in its frame loop.
    void start()
    {
        testsupport::ProcessOptions options{{e2e::programPath},
                                            {{"DISPLAY", server.displayName()},
                                             {"LD_PRELOAD", e2e::simDisplayPreload()},
                                             {"SWAPMETER_SIM_LOG", logPath},
                                             {"SWAPMETER_SIM_HZ", simHzText()}},
                                            {}};
        if (offered)
            options.setEnv.emplace_back("SWAPMETER_SIM_EXTENSIONS", *offered);
        else
            options.unsetEnv.push_back("SWAPMETER_SIM_EXTENSIONS");
        // Whichever driver, its own options (vblank_mode, a drirc) cannot reach it here.
        options.setEnv.insert(options.setEnv.end(), driver.env.begin(), driver.env.end());
        options.setEnv.emplace_back("XDG_RUNTIME_DIR", runtime.path());
        options.setEnv.emplace_back("HOME", runtime.path());
        if (driver.env.empty())
            options.unsetEnv.insert(options.unsetEnv.end(), {"MESA_LOADER_DRIVER_OVERRIDE", "LIBGL_ALWAYS_SOFTWARE"});
        options.unsetEnv.insert(options.unsetEnv.end(), {"vblank_mode", "SWAPMETER_SIM_KEEP_INTERVAL"});
        program = std::make_unique<Process>(options);
        ASSERT_NE(client.waitForWindow("swapmeter", deadline(10s)), 0u) << program->stderrText();
        ASSERT_TRUE(waitForLog([](const SimLog& log) { return log.swaps.size() >= 5; }, deadline(10s)))
            << "no frames reached the simulated display; stderr: " << program->stderrText();
    }

    SimLog log() const { return simdisplay::readSimLog(logPath); }

    bool waitForLog(const std::function<bool(const SimLog&)>& done, std::chrono::milliseconds timeout) const
    {
        return simdisplay::waitForSimLog(logPath, done, timeout).has_value();
    }

    std::int64_t currentInterval() const
    {
        const SimLog now = log();
        return now.intervals.empty() ? 0 : now.intervals.back().value;
    }

    bool waitForInterval(std::int64_t expected)
    {
        return waitForLog(
            [&](const SimLog& log) { return !log.intervals.empty() && log.intervals.back().value == expected; },
            deadline(3s));
    }

    // `frames` more swaps than the log holds now.
    bool waitForFrames(std::size_t frames)
    {
        const std::size_t now = log().swaps.size();
        return waitForLog([&](const SimLog& log) { return log.swaps.size() >= now + frames; }, deadline(10s));
    }

    // Taps the key and waits until the program's frames use `expected`. A key
    // that must leave the interval as it was shows nothing to wait for, so a
    // Down and an Up follow it: keys are handled in order, so once their
    // effects show, the key before them has been handled too.
    void press(unsigned long keysym, std::int64_t expected)
    {
        const std::int64_t before = currentInterval();
        client.tapKey(keysym);
        if (expected != before) {
            EXPECT_TRUE(waitForInterval(expected))
                << "the interval went from " << before << " to " << currentInterval() << ", not " << expected;
            return;
        }
        client.tapKey(XK_Down);
        ASSERT_TRUE(waitForInterval(before + 1)) << "the interval is " << currentInterval() << " after a key that "
                                                 << "should have left it at " << before << " and a Down";
        client.tapKey(XK_Up);
        ASSERT_TRUE(waitForInterval(before)) << "an Up after the Down left the interval at " << currentInterval();
    }

    // Escape, then the program must be gone with status 0.
    void finish()
    {
        client.tapKey(XK_Escape);
        const auto status = program->waitFor(deadline(2s));
        ASSERT_TRUE(status) << "still running " << deadline(2s).count() << " ms after Escape";
        EXPECT_TRUE(status->exitedWith(0)) << program->stderrText();
        EXPECT_EQ(program->stderrText().find("offers no swap control"), std::string::npos)
            << "the simulated display's swap control went unseen: " << program->stderrText();
    }

    XvfbServer server{160, 120};
    XClient client{server.displayName()};
    const std::string logPath;
    const std::optional<std::string> offered;
    const Driver driver;
    testsupport::RuntimeDirectory runtime; // zink's Vulkan window-system code wants one
    std::unique_ptr<Process> program;
};

// Every swap-interval call of the run: through `extension`'s function (EXT, the
// first preference, unless the display offers only another), never below 1;
// one before each swap, and every swap held by the interval its frame set there.
void expectWellFormedFrames(const SimLog& log, const std::string& extension = "EXT")
{
    ASSERT_FALSE(log.intervals.empty());
    std::size_t otherCalls = 0, belowOne = 0, otherSwaps = 0;
    for (const auto& call : log.intervals) {
        otherCalls += call.extension != extension;
        belowOne += call.value < 1;
    }
    for (const auto& swap : log.swaps)
        otherSwaps += swap.extension != extension;
    EXPECT_EQ(otherCalls, 0u) << "calls through " << log.intervals.front().extension << " and others, not only "
                              << extension;
    EXPECT_EQ(otherSwaps, 0u) << "swaps held by an interval that " << extension << " did not set";
    EXPECT_EQ(belowOne, 0u) << "interval values: " << describe(valueChanges(log));
    EXPECT_TRUE(log.malformed.empty()) << log.malformed.front();
    EXPECT_EQ(simdisplay::checkOneCallPerFrame(log), "");
}

// The spacing of the swaps from `firstSwap` on: faults fail at once, late
// frames within the allowance are reported.
void expectSpacing(const SimLog& log, std::size_t firstSwap, const char* name)
{
    const simdisplay::FrameReport report = simdisplay::checkSpacing(log, firstSwap, periodNs);
    for (const std::string& fault : report.faults)
        ADD_FAILURE() << fault;
    for (const std::string& late : report.lateFrames)
        std::cout << "late frame: " << late << "\n";
    std::cout << name << ": " << report.frames << " frames checked at " << simHz << " Hz, " << report.late
              << " late\n";
    testing::Test::RecordProperty("frames", std::to_string(report.frames));
    testing::Test::RecordProperty("late_frames", std::to_string(report.late));
    EXPECT_TRUE(report.lateWithinAllowance())
        << report.late << " of " << report.frames << " frames were late (the longest work " << report.worstLateWorkMs
        << " ms against a retrace of " << periodNs / 1e6 << " ms)";
}

struct KeyStep {
    unsigned long keysym;
    std::int64_t intervalAfter;
};

template <class Case>
std::string caseAndDriver(const testing::TestParamInfo<std::tuple<Case, Driver>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// ---- the interval the keys leave: one call per frame, taking effect in that frame ----

// Down adds one, Up takes one away, never below 1: Ups at 1 leave it there,
// and the Down after each (see press()) makes 2, not less.
TEST(PacingTest, EachFrameCallsTheIntervalOnceAndItsSwapKeepsThatSpacing)
{
    PacedProgram run("frames");
    run.start();
    if (HasFatalFailure())
        return;
    const std::vector<KeyStep> keys = {{XK_Down, 2}, {XK_Down, 3}, {XK_Up, 2}, {XK_Down, 3}, {XK_Up, 2},
                                       {XK_Up, 1},   {XK_Up, 1},   {XK_Up, 1}, {XK_Up, 1}};
    for (const KeyStep& step : keys) {
        run.press(step.keysym, step.intervalAfter);
        ASSERT_TRUE(run.waitForFrames(8)) << "no frames at interval " << step.intervalAfter;
    }
    run.finish();

    const SimLog log = run.log();
    expectWellFormedFrames(log);
    EXPECT_FALSE(log.incompleteTail);
    // Each Up at 1 brings a Down and an Up with it (see press()).
    EXPECT_EQ(describe(valueChanges(log)), "1 2 3 2 3 2 1 2 1 2 1 2 1");
    EXPECT_GE(log.swaps.size(), keys.size() * 8);
    expectSpacing(log, 1, "frames");
}

// ---- each swap-control extension alone ----

struct ExtensionCase {
    const char* name;
    const char* offered; // the display's only swap-control extension
    const char* function; // the log's name for it: glXSwapInterval<function>
};

void PrintTo(const ExtensionCase& c, std::ostream* os)
{
    *os << c.name;
}

class PacingExtensionTest : public testing::TestWithParam<std::tuple<ExtensionCase, Driver>> {};

TEST_P(PacingExtensionTest, PacesIntervalsOneTwoThreeThroughItsOwnFunction)
{
    const ExtensionCase& c = std::get<0>(GetParam());
    SKIP_SLOW_DRIVER(std::get<1>(GetParam()));
    PacedProgram run(c.name, c.offered, std::get<1>(GetParam()));
    run.start();
    if (HasFatalFailure())
        return;
    for (std::int64_t interval = 1; interval <= 3; ++interval) {
        if (interval > 1)
            run.press(XK_Down, interval);
        ASSERT_EQ(run.currentInterval(), interval);
        ASSERT_TRUE(run.waitForFrames(framesToCheck + 1)) << "fewer than " << framesToCheck << " frames at interval "
                                                          << interval;
    }
    run.finish();

    const SimLog log = run.log();
    expectWellFormedFrames(log, c.function);
    EXPECT_EQ(describe(valueChanges(log)), "1 2 3");
    std::map<std::int64_t, std::size_t> framesAt;
    for (const auto& swap : log.swaps)
        ++framesAt[swap.interval];
    for (std::int64_t interval = 1; interval <= 3; ++interval)
        EXPECT_GE(framesAt[interval], framesToCheck) << "frames held by interval " << interval;
    // Every frame against its own call, the changes included.
    expectSpacing(log, 1, c.name);
}

INSTANTIATE_TEST_SUITE_P(Extensions, PacingExtensionTest,
                         testing::Combine(testing::Values(ExtensionCase{"ext", "GLX_EXT_swap_control", "EXT"},
                                                          ExtensionCase{"mesa", "GLX_MESA_swap_control", "MESA"},
                                                          ExtensionCase{"sgi", "GLX_SGI_swap_control", "SGI"}),
                                          drivers),
                         caseAndDriver<ExtensionCase>);

// ---- a display that offers none, though it hands out every function ----

struct UnofferedCase {
    const char* name;
    const char* offered; // the display's swap-control names
};

void PrintTo(const UnofferedCase& c, std::ostream* os)
{
    *os << c.name;
}

class PacingUnofferedTest : public testing::TestWithParam<UnofferedCase> {};

TEST_P(PacingUnofferedTest, NeverCallsAFunctionTheStringDoesNotOfferAndSaysSoOnce)
{
    const UnofferedCase& c = GetParam();
    PacedProgram run(c.name, c.offered);
    run.start();
    if (HasFatalFailure())
        return;
    // Printed right before the frame loop begins, so before any swap.
    ASSERT_TRUE(run.program->waitForStderr(e2e::unpacedLine, deadline(2s))) << run.program->stderrText();
    run.client.tapKey(XK_Down); // nothing to set, nothing must be called
    ASSERT_TRUE(run.waitForFrames(5));
    run.client.tapKey(XK_Escape);
    const auto status = run.program->waitFor(deadline(2s));
    ASSERT_TRUE(status) << "still running " << deadline(2s).count() << " ms after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << run.program->stderrText();
    EXPECT_EQ(run.program->stderrText(), e2e::unpacedLine);

    const SimLog log = run.log();
    EXPECT_TRUE(log.intervals.empty()) << "called glXSwapInterval" << log.intervals.front().extension
                                       << ", which the display does not offer";
    for (const auto& swap : log.swaps)
        ASSERT_EQ(swap.extension, "none");
    EXPECT_TRUE(log.malformed.empty()) << log.malformed.front();
}

INSTANTIATE_TEST_SUITE_P(Strings, PacingUnofferedTest,
                         testing::Values(UnofferedCase{"nothing", ""},
                                         // Names that only look alike.
                                         UnofferedCase{"lookalikes", "GLX_EXT_swap_control_tear GLX_MESA_swap"}),
                         testing::PrintToStringParamName());

// ---- without the simulated display ----

TEST(PacingTest, WithoutSwapControlRunsUnpacedAndSaysSoOnce)
{
    XvfbServer server(160, 120);
    XClient client(server.displayName());
    Process program({{e2e::programPath},
                     {{"DISPLAY", server.displayName()}},
                     {"LD_PRELOAD", "SWAPMETER_SIM_LOG", "SWAPMETER_SIM_HZ"}});
    ASSERT_NE(client.waitForWindow("swapmeter", deadline(10s)), 0u) << program.stderrText();
    // Printed right before the frame loop begins.
    ASSERT_TRUE(program.waitForStderr(e2e::unpacedLine, deadline(10s))) << program.stderrText();
    client.tapKey(XK_Escape);
    const auto status = program.waitFor(deadline(2s));
    ASSERT_TRUE(status) << "still running " << deadline(2s).count() << " ms after Escape";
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
    const auto status = program.waitFor(deadline(5s));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(0));
    EXPECT_EQ(program.stdoutText(), "hello\n");
    EXPECT_EQ(program.stderrText(), "");
    EXPECT_TRUE(simdisplay::readSimLog(logPath).missing) << "a log made by a program that never swapped";
}

} // namespace
