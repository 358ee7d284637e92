// The real program as a native Wayland client of the compositors users run
// beside weston: sway 1.7 (wlroots), whose `swaymsg kill` sends
// xdg_toplevel.close and whose wtype adds a new keyboard to the seat for each
// run; mutter 43, GNOME's, with its real 60 Hz frame clock and keys (and its
// Alt+F4 close) through its remote-desktop interface; kwin 5.27, KDE's, whose
// scripts close and minimize windows and whose fake-input protocol types. All
// headless; phoc, the phone compositor, headless, with no seat and no way to
// close a window here; cage, the kiosk, on its X11 backend, where keys come
// from its host (headless it has no keyboard and no virtual-keyboard
// protocol). A close request ends the program also while its window is not
// shown (on another workspace, minimized), where its swap waits for a frame
// callback that does not come.

#include <gtest/gtest.h>

#include "ProgramUnderTest.h"
#include "WaylandRun.h"

#include <CageOnX11.h>
#include <KwinVirtual.h>
#include <MutterHeadless.h>
#include <PhocHeadless.h>
#include <Process.h>
#include <SimLog.h>
#include <SwayHeadless.h>
#include <TestTime.h>
#include <XClient.h>

#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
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

// Ends with status 0 within the deadline, having printed only what its
// display makes it say (beside libwayland's trace, for a `traced` run).
void expectCleanEnd(WaylandRun& run, const char* after, bool traced = false)
{
    const auto status = run.program->waitFor(deadline(5s));
    ASSERT_TRUE(status) << "still running " << deadline(5s).count() << " ms after " << after;
    EXPECT_TRUE(status->exitedWith(0)) << "signal " << status->signal.value_or(0) << "\n"
                                       << (traced ? run.trace().programLines : run.program->stderrText());
    EXPECT_EQ(traced ? run.trace().programLines : run.program->stderrText(), run.expectedStderr());
    EXPECT_EQ(run.program->stdoutText(), "");
}

// A key as kwin's fake input (an evdev code) and an X server (a keysym) name it.
struct Key {
    unsigned int code;
    unsigned long keysym;
};

// Down, Down and Up through `tap`, each seen in the interval the program then
// uses; then Escape.
void tapIntervalKeysThenEscape(WaylandRun& run, const std::function<bool(const Key&)>& tap)
{
    const struct {
        Key key;
        std::int64_t interval;
    } steps[] = {{{KEY_DOWN, XK_Down}, 2}, {{KEY_DOWN, XK_Down}, 3}, {{KEY_UP, XK_Up}, 2}};
    for (const auto& step : steps) {
        ASSERT_TRUE(tap(step.key));
        ASSERT_TRUE(run.waitForInterval(step.interval))
            << "the interval is " << run.currentInterval() << ", not " << step.interval;
    }
    ASSERT_TRUE(tap({KEY_ESC, XK_Escape}));
}

// Fullscreen on the output, its buffers the output's size from the first
// frame on, as libwayland's trace shows them; the trace read last. A
// configure of 0x0, where the compositor leaves the size to the window, is
// allowed only where `zeroConfigureAllowed`.
e2e::ProtocolTrace expectCovering(WaylandRun& run, bool zeroConfigureAllowed = false)
{
    const e2e::PixelSize output{outputWidth, outputHeight};
    const auto covering = [&](const e2e::ProtocolTrace& trace) {
        return trace.buffers.size() >= 2 && trace.buffers.back() == output;
    };
    const e2e::ProtocolTrace trace = run.waitForTrace(covering, deadline(20s));
    EXPECT_TRUE(covering(trace)) << trace.describe() << "\n" << trace.programLines;
    for (const e2e::PixelSize& buffer : trace.buffers)
        EXPECT_EQ(buffer, output) << trace.describe();
    for (const e2e::PixelSize& configured : trace.configures) {
        if (!(zeroConfigureAllowed && configured == e2e::PixelSize{0, 0})) {
            EXPECT_EQ(configured, output) << "configured so: not fullscreen on its output";
        }
    }
    return trace;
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

// A meter left running is not to be blanked: sway says which windows inhibit
// its idle time (an idle inhibitor on their surface), and the program's does.
TEST_F(SwayTest, TheWindowKeepsTheScreenAwake)
{
    WaylandRun run(*compositor, "swayAwake", Pacing::honoursEvery);
    run.start();
    ASSERT_TRUE(run.waitUntilRunning()) << "no frames; stderr: " << run.program->stderrText();
    std::string tree;
    ASSERT_TRUE(compositor->command({"-t", "get_tree"}, &tree));
    EXPECT_NE(tree.find("\"app_id\": \"swapmeter\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"inhibit_idle\": true"), std::string::npos) << tree;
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

    // Each change of the interval, at the frame that showed it first. The
    // key was taken after the frame before, which still showed the old value,
    // and at the latest by this one: a frame drawn late on a busy machine
    // moves the second time, not the first.
    struct Change {
        std::int64_t value;
        std::int64_t shownNs;
        std::int64_t notYetNs;
    };
    std::vector<Change> changes;
    std::int64_t last = 1;
    std::int64_t previousNs = 0;
    for (const auto& call : log.intervals) {
        if (call.value != last) {
            EXPECT_GT(call.value, last) << "the interval went down while Down was held";
            changes.push_back({call.value, call.tNs, previousNs});
            last = call.value;
        }
        previousNs = call.tNs;
    }
    // The press makes 2, each repeat one more; a late frame may show several at once.
    ASSERT_GE(changes.size(), 2u) << "no repeat while Down was held " << held.count() << " ms";
    ASSERT_EQ(changes.front().value, 2) << "the press";
    const std::int64_t repeats = last - 2;
    const double frameMs = 1000.0 / hz;
    const double periodMs = 1000.0 / repeat->rate;
    // The longest the first repeat can have taken after the press.
    const double firstRepeatAtMostMs = static_cast<double>(changes[1].shownNs - changes[0].notYetNs) / 1e6;
    std::vector<double> spacing;
    for (std::size_t i = 2; i < changes.size(); ++i)
        spacing.push_back(static_cast<double>(changes[i].shownNs - changes[i - 1].shownNs) / 1e6 /
                          static_cast<double>(changes[i].value - changes[i - 1].value));
    std::sort(spacing.begin(), spacing.end());
    const double medianMs = spacing.empty() ? 0.0 : spacing[spacing.size() / 2];
    // As many repeats as the rate gives in the time held past the delay, a
    // press or release that reached the program a little late aside.
    const double heldMs = static_cast<double>(releasedNs - pressedNs) / 1e6;
    const double expectedRepeats = (heldMs - repeat->delayMs) / periodMs;
    // The last repeat came after the last frame that did not show it.
    const double lastRepeatAfterReleaseMs = static_cast<double>(changes.back().notYetNs - releasedNs) / 1e6;
    std::cout << "repeat_info " << repeat->rate << "/s after " << repeat->delayMs << " ms; held " << heldMs
              << " ms: " << repeats << " repeats (" << expectedRepeats << " expected), the first at most "
              << firstRepeatAtMostMs << " ms after the press, then every " << medianMs
              << " ms (median); the last frame without the last repeat " << lastRepeatAfterReleaseMs
              << " ms after the release; interval ends at " << last << "\n";
    // The repeat timer never fires before the delay: 2 ms for the clocks.
    EXPECT_GE(firstRepeatAtMostMs, repeat->delayMs - 2.0) << "the first repeat came before the delay";
    EXPECT_NEAR(medianMs, periodMs, std::max(periodMs * 0.2, 2 * frameMs));
    EXPECT_NEAR(static_cast<double>(repeats), expectedRepeats, 2.0 + expectedRepeats * 0.1);
    EXPECT_LT(lastRepeatAfterReleaseMs, 2 * periodMs) << "repeats after the release";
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

// ---- kwin ----

using KwinTest = e2e::CompositorTest<testsupport::KwinVirtual, outputWidth, outputHeight>;

// Mesa's EGL, nothing simulated: fullscreen, its buffers the output's size
// from the first frame on (as libwayland's trace shows them), the one line
// about the cap, and a close request from a KWin script ends it.
TEST_F(KwinTest, ItCoversTheOutputAndItsCloseRequestEndsWithStatusZero)
{
    WaylandRun run(*compositor, "kwinClose", Pacing::driver);
    run.start(e2e::protocolTraced);
    expectCovering(run);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(compositor->closeWindow());
    expectCleanEnd(run, "the close request", true);
}

TEST_F(KwinTest, KeysFromItsFakeInputArrive)
{
    if (!compositor->canType())
        GTEST_SKIP() << "kwin offers this test no fake input (org_kde_kwin_fake_input version 4)";
    WaylandRun run(*compositor, "kwinKeys", Pacing::honoursEvery);
    run.start();
    ASSERT_TRUE(run.waitUntilRunning()) << "no frames; stderr: " << run.program->stderrText();
    tapIntervalKeysThenEscape(run, [&](const Key& key) { return compositor->tapKey(key.code); });
    ASSERT_FALSE(HasFatalFailure());
    expectCleanEnd(run, "Escape");
}

// ---- phoc ----

using PhocTest = e2e::CompositorTest<testsupport::PhocHeadless, outputWidth, outputHeight>;

// Mesa's EGL, nothing simulated: fullscreen, at the output's size from the
// first frame on. Headless phoc has no seat to type with, and nothing here
// sends its windows a close request: its end ends the program, with the one
// line that names it.
TEST_F(PhocTest, ItCoversTheOutputAndTheCompositorsEndEndsIt)
{
    WaylandRun run(*compositor, "phocCover", Pacing::driver);
    run.start(e2e::protocolTraced);
    expectCovering(run);
    ASSERT_FALSE(HasFailure());
    compositor->kill();
    const auto status = run.program->waitFor(deadline(5s));
    ASSERT_TRUE(status) << "still running " << deadline(5s).count() << " ms after phoc was killed";
    EXPECT_TRUE(status->exitedWith(1)) << "signal " << status->signal.value_or(0);
    EXPECT_EQ(run.trace().programLines, run.expectedStderr() + e2e::lostCompositorLine(compositor->socketName()));
    EXPECT_EQ(run.program->stdoutText(), "");
}

// ---- cage ----

using CageTest = e2e::CompositorTest<testsupport::CageOnX11, outputWidth, outputHeight>;

// Mesa's EGL and cage's pacing, each call logged: fullscreen (cage's first
// configure leaves the size to the window), then the host's keys through
// XTEST, Escape last.
TEST_F(CageTest, ItCoversTheOutputAndTheHostsKeysArrive)
{
    WaylandRun run(*compositor, "cageKeys", Pacing::driverLogged);
    run.start(e2e::protocolTraced);
    expectCovering(run, true);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(run.waitUntilRunning()) << "no frames; " << run.trace().programLines;
    testsupport::XClient host(compositor->hostDisplayName());
    tapIntervalKeysThenEscape(run, [&](const Key& key) {
        host.tapKey(key.keysym);
        return true;
    });
    ASSERT_FALSE(HasFatalFailure());
    expectCleanEnd(run, "Escape", true);
}

// ---- a close request for a window nobody sees ----

struct HiddenCase {
    const char* name;
    std::function<std::unique_ptr<testsupport::WaylandCompositor>()> start;
    const char* hidden; // how, for messages
    std::function<bool(testsupport::WaylandCompositor&)> hide;
    std::function<bool(testsupport::WaylandCompositor&)> close;
};

void PrintTo(const HiddenCase& c, std::ostream* out)
{
    *out << c.name;
}

class HiddenWindowTest : public testing::TestWithParam<HiddenCase> {};

// Mesa's own pacing: once the window is hidden its swap waits for a frame
// callback that does not come (the frames stop, which the test checks first);
// the close request must end it all the same, soon, and as a shown one ends.
TEST_P(HiddenWindowTest, ACloseRequestEndsItWithinHalfASecond)
{
    const HiddenCase& c = GetParam();
    std::unique_ptr<testsupport::WaylandCompositor> compositor;
    try {
        compositor = c.start();
    } catch (const testsupport::CompositorUnavailable& unavailable) {
        GTEST_SKIP() << unavailable.what();
    }
    const e2e::CompositorWatch watch(*compositor);
    WaylandRun run(*compositor, c.name, Pacing::driverLogged);
    run.start();
    ASSERT_TRUE(run.waitUntilRunning()) << "no frames; stderr: " << run.program->stderrText();
    ASSERT_TRUE(c.hide(*compositor)) << "the compositor did not take " << c.hidden;

    // Hidden once no swap has returned for a while.
    const auto quiet = std::chrono::milliseconds(300);
    const auto until = std::chrono::steady_clock::now() + deadline(5s);
    std::size_t swaps = run.log().swaps.size();
    auto lastSwap = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - lastSwap < quiet && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
        if (const std::size_t now = run.log().swaps.size(); now != swaps) {
            swaps = now;
            lastSwap = std::chrono::steady_clock::now();
        }
    }
    if (std::chrono::steady_clock::now() - lastSwap < quiet)
        GTEST_SKIP() << "the compositor still paces the window's frames after " << c.hidden
                     << ": there is no swap here that waits";

    ASSERT_TRUE(c.close(*compositor)) << "the compositor did not send the close request";
    const auto closed = std::chrono::steady_clock::now();
    const auto status = run.program->waitFor(deadline(5s));
    const double endedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - closed).count();
    ASSERT_TRUE(status) << "still running " << deadline(5s).count() << " ms after the close request, "
                        << c.hidden;
    std::cout << c.name << ": ended " << endedMs << " ms after the close request\n";
    RecordProperty("ended_ms", std::to_string(endedMs));
    EXPECT_TRUE(status->exitedWith(0)) << "signal " << status->signal.value_or(0) << "\n"
                                       << run.program->stderrText();
    EXPECT_LE(endedMs, static_cast<double>(deadline(500ms).count()));
    EXPECT_EQ(run.program->stderrText(), run.expectedStderr());
    EXPECT_EQ(run.program->stdoutText(), "");
}

testsupport::SwayHeadless& sway(testsupport::WaylandCompositor& compositor)
{
    return dynamic_cast<testsupport::SwayHeadless&>(compositor);
}

testsupport::KwinVirtual& kwin(testsupport::WaylandCompositor& compositor)
{
    return dynamic_cast<testsupport::KwinVirtual&>(compositor);
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, HiddenWindowTest,
    testing::Values(
        HiddenCase{"swayOtherWorkspace",
                   [] { return std::make_unique<testsupport::SwayHeadless>(outputWidth, outputHeight); },
                   "sway showing another workspace",
                   [](auto& c) { return sway(c).command({"workspace", "2"}); },
                   [](auto& c) { return sway(c).command({"[app_id=swapmeter]", "kill"}); }},
        HiddenCase{"kwinMinimized",
                   [] { return std::make_unique<testsupport::KwinVirtual>(outputWidth, outputHeight); },
                   "kwin minimizing it",
                   [](auto& c) { return kwin(c).minimizeWindow(); },
                   [](auto& c) { return kwin(c).closeWindow(); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
