// The real program as a native Wayland client on weston 10's X11 backend,
// whose seat's keyboard is its host Xvfb's (keys sent there through XTEST
// reach the focused client), with the simulated display's EGL side: every
// frame asks for the interval the keys leave, once, and the display spaces
// its swaps by it, whether it honours every interval (as NVIDIA's driver
// does) or caps them at 1 (as Mesa's Wayland EGL does, which the program
// then says); f shows the overlay and it reads the simulated rate; a storm
// of keys ends at the state it implies; Escape ends it with status 0.

// Before any X11 header: Xlib defines Bool, None and Status as macros.
#include <gtest/gtest.h>

#include "OverlayReadings.h"
#include "ProgramUnderTest.h"
#include "WaylandRun.h"

#include <FramePacing.h>
#include <KeyStorm.h>
#include <OverlayCorner.h>
#include <Process.h>
#include <SimLog.h>
#include <TestTime.h>
#include <WestonOnX11.h>
#include <XClient.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using e2e::Pacing;
using e2e::WaylandRun;
using simdisplay::SimLog;
using testsupport::deadline;
using testsupport::Image;

constexpr int outputWidth = 640;
constexpr int outputHeight = 480;

class WestonKeysTest : public e2e::CompositorTest<testsupport::WestonOnX11, outputWidth, outputHeight> {
protected:
    void SetUp() override
    {
        CompositorTest::SetUp();
        if (!IsSkipped())
            host = std::make_unique<testsupport::XClient>(compositor->hostDisplayName());
    }

    // Starts it and waits until its frames reach the display.
    void start(WaylandRun& run)
    {
        run.start();
        ASSERT_TRUE(run.waitUntilRunning()) << "no frames; stderr: " << run.program->stderrText()
                                            << "\nweston: " << compositor->process().stderrText();
    }

    // Taps the key and waits until the program's frames use `expected`.
    void press(WaylandRun& run, unsigned long keysym, std::int64_t expected)
    {
        const std::int64_t before = run.currentInterval();
        host->tapKey(keysym);
        EXPECT_TRUE(run.waitForInterval(expected))
            << "the interval went from " << before << " to " << run.currentInterval() << ", not " << expected;
    }

    // Escape, then the program must be gone with status 0, having printed
    // only what its display makes it say.
    void finish(WaylandRun& run)
    {
        host->tapKey(XK_Escape);
        const auto status = run.program->waitFor(deadline(5s));
        ASSERT_TRUE(status) << "still running " << deadline(5s).count() << " ms after Escape";
        EXPECT_TRUE(status->exitedWith(0)) << "signal " << status->signal.value_or(0) << "\n"
                                           << run.program->stderrText();
        EXPECT_EQ(run.program->stderrText(), run.expectedStderr());
        EXPECT_EQ(run.program->stdoutText(), "");
    }

    e2e::CornerShot grabCorner() { return e2e::grabCorner(*host, compositor->output()); }

    bool waitForOverlay(bool shown)
    {
        const testsupport::Rectangle output = compositor->output();
        const auto until = std::chrono::steady_clock::now() + deadline(5s);
        do {
            const e2e::CornerShot shot = grabCorner();
            const testsupport::Ink ink = testsupport::inkIn(
                shot.corner, {0, 0, shot.corner.width, shot.corner.height}, shot.lineColumns);
            if (shown ? testsupport::overlayShown(ink, output.width, output.height) : ink.count == 0)
                return true;
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }

    std::unique_ptr<testsupport::XClient> host;
};

// ---- pacing: intervals 1 2 3 2 1 ----

// The distinct values the interval took, in order, repeats folded.
std::string valueChanges(const SimLog& log)
{
    std::ostringstream out;
    std::int64_t last = -1;
    for (const auto& call : log.intervals)
        if (call.value != last) {
            out << (last < 0 ? "" : " ") << call.value;
            last = call.value;
        }
    return out.str();
}

struct SwitchCase {
    const char* name;
    Pacing pacing;
    std::optional<std::int64_t> maximum; // the display's EGL_MAX_SWAP_INTERVAL, if it caps
};

void PrintTo(const SwitchCase& c, std::ostream* out)
{
    *out << c.name;
}

class WestonPacingTest : public WestonKeysTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(WestonPacingTest, EachFrameAsksOnceForTheKeysIntervalAndTheDisplaySpacesItsSwaps)
{
    const SwitchCase& c = GetParam();
    // 60 Hz, slower in builds that draw slower (see PacingTest).
    const double hz = 60.0 / testsupport::timeScale();
    WaylandRun run(*compositor, c.name, c.pacing, hz);
    start(run);
    if (HasFatalFailure())
        return;
    // Said before the first frame, or not at all.
    EXPECT_EQ(run.program->stderrText(), run.expectedStderr());

    constexpr std::size_t framesAtEach = 30;
    const struct {
        unsigned long keysym;
        std::int64_t interval;
    } keys[] = {{XK_Down, 2}, {XK_Down, 3}, {XK_Up, 2}, {XK_Up, 1}};
    ASSERT_TRUE(run.waitForFrames(framesAtEach));
    for (const auto& key : keys) {
        press(run, key.keysym, key.interval);
        ASSERT_TRUE(run.waitForFrames(framesAtEach)) << "fewer than " << framesAtEach << " frames at interval "
                                                     << key.interval;
    }
    finish(run);

    const SimLog log = run.log();
    EXPECT_TRUE(log.malformed.empty()) << log.malformed.front();
    EXPECT_EQ(simdisplay::checkOneCallPerFrame(log), "");
    std::size_t notEgl = 0;
    for (const auto& call : log.intervals)
        notEgl += call.extension != "EGL";
    EXPECT_EQ(notEgl, 0u) << "interval calls through " << log.intervals.front().extension;
    EXPECT_EQ(valueChanges(log), "1 2 3 2 1");

    // Every frame against its own call, the changes included: under a cap,
    // held by the cap.
    const double periodNs = 1e9 / hz;
    const simdisplay::FrameReport report = simdisplay::checkSpacing(log, 1, periodNs, c.maximum);
    for (const std::string& fault : report.faults)
        ADD_FAILURE() << fault;
    EXPECT_TRUE(report.lateWithinAllowance()) << report.late << " of " << report.frames << " frames were late";
    // The rate each interval was shown at, for the record.
    std::map<std::int64_t, std::pair<std::size_t, std::int64_t>> retracesAt; // asked -> frames, retraces
    for (std::size_t i = 1; i < log.swaps.size() && i < log.intervals.size(); ++i) {
        auto& [frames, retraces] = retracesAt[log.intervals[i].value];
        ++frames;
        retraces += log.swaps[i].k - log.swaps[i - 1].k;
    }
    std::cout << c.name << ": " << report.frames << " frames at " << hz << " Hz, " << report.late << " late;";
    for (const auto& [interval, counts] : retracesAt)
        std::cout << " interval " << interval << " shown at " << hz * counts.first / counts.second << " Hz;";
    std::cout << "\n";
    for (std::int64_t interval = 1; interval <= 3; ++interval)
        EXPECT_GE(retracesAt[interval].first, framesAtEach) << "frames asking for interval " << interval;
}

INSTANTIATE_TEST_SUITE_P(Displays, WestonPacingTest,
                         testing::Values(SwitchCase{"honoursEveryInterval", Pacing::honoursEvery, std::nullopt},
                                         SwitchCase{"capsAtOne", Pacing::capsAtOne, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the overlay ----

TEST_F(WestonKeysTest, FShowsTheOverlayAndItReadsTheSimulatedRate)
{
    // A long retrace, so that a busy machine's wake-ups move the reading by little.
    const double hz = 20.0 / testsupport::timeScale();
    const auto candidates = e2e::overlayCandidates(hz, outputWidth, outputHeight);
    ASSERT_FALSE(candidates.empty()) << "no reference overlay";
    WaylandRun run(*compositor, "overlay", Pacing::honoursEvery, hz);
    start(run);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitForOverlay(false)) << "overlay shown before f";
    host->tapKey(XK_f);
    ASSERT_TRUE(waitForOverlay(true)) << "no overlay after f";
    ASSERT_TRUE(run.waitForFrames(3));
    e2e::expectOverlayReads([&] { return grabCorner(); }, candidates, hz,
                            [](const Image& shot, const std::string& name) {
                                shot.savePpm(testsupport::scratchDirectory() + "/wayland-" + name + ".ppm");
                            });
    host->tapKey(XK_f);
    EXPECT_TRUE(waitForOverlay(false)) << "a second f did not hide the overlay";
    finish(run);
}

// ---- a key storm ----

TEST_F(WestonKeysTest, AStormOfThreeThousandKeyEventsEndsAtTheStateItImplies)
{
    constexpr std::uint32_t seed = 20261224;
    const testsupport::KeyStorm storm = testsupport::makeKeyStorm(seed, 3000);
    std::cout << "seed " << seed << ": " << storm.taps.size() << " taps, " << storm.events << " key events; "
              << storm.fTaps << " f, " << storm.shiftFTaps << " Shift+f, " << storm.upsAtOne
              << " Ups at 1; interval ends at " << storm.interval << "\n";
    ASSERT_GE(storm.events, 3000u);
    ASSERT_GE(storm.upsAtOne, 5) << "the floor at 1 is hardly tried";

    WaylandRun run(*compositor, "storm", Pacing::honoursEvery, 120.0 / testsupport::timeScale());
    start(run);
    if (HasFatalFailure())
        return;
    const auto sendingFrom = std::chrono::steady_clock::now();
    testsupport::sendKeyTaps(*host, storm.taps);
    ASSERT_TRUE(run.program->running()) << run.program->stderrText();
    const bool handled = run.waitForLog(
        [&](const SimLog& log) { return !log.intervals.empty() && log.intervals.back().value == storm.interval; },
        deadline(20s));
    const double handledSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sendingFrom).count();
    ASSERT_TRUE(handled) << "the interval is " << run.currentInterval() << ", not the " << storm.interval
                         << " the keys imply";
    // An odd number of f, and of Shift+f, which does nothing.
    ASSERT_TRUE(run.waitForFrames(3));
    EXPECT_TRUE(waitForOverlay(true)) << "no overlay after " << storm.fTaps << " f and " << storm.shiftFTaps
                                      << " Shift+f";
    finish(run);

    const SimLog log = run.log();
    std::size_t outOfRange = 0;
    for (const auto& call : log.intervals)
        outOfRange += call.value < 1 || call.value > storm.interval;
    EXPECT_EQ(outOfRange, 0u) << "interval calls outside 1.." << storm.interval;
    EXPECT_EQ(simdisplay::checkOneCallPerFrame(log), "");
    std::cout << storm.events << " key events all handled " << handledSeconds << " s after the first; "
              << log.swaps.size() << " frames\n";
    RecordProperty("handled_s", std::to_string(handledSeconds));
}

} // namespace
