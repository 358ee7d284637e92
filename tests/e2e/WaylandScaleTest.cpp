// The real program on scaled outputs, as each compositor scales them: it
// draws at the output's pixel size, as libwayland's trace of its requests
// shows (the buffers it made, their scale, the viewport), from the first
// frame on and after the scale changes, through the buffer scale or, where
// the compositor offers fractional scales, the viewport. weston at an integer
// scale 2 (and the line one pixel sharp in its screenshot), sway at 2, whose
// first configure leaves the size to the window, then back at 1 while the
// program runs; kwin at 1.5, a fractional scale through wp_fractional_scale
// and wp_viewporter; phoc at 1 and at 2, set in its configuration. sway 1.7
// at 1.5 and 1.75, phoc 0.24 at 1.5 and GNOME 43 (mutter, fractional scales
// on) at 1.5 and 1.25 offer wp_viewporter but no fractional scale, and
// announce the integer scale above: the buffer has the output's pixels
// through the viewport all the same, and on sway and phoc the line is there
// and one pixel sharp in every screenshot (a buffer at scale 2 shrunk to the
// output loses it in some, and greys it).

#include <gtest/gtest.h>

#include "CentredLine.h"
#include "ProgramUnderTest.h"
#include "ProtocolTrace.h"
#include "WaylandRun.h"

#include <KwinVirtual.h>
#include <MutterHeadless.h>
#include <PhocHeadless.h>
#include <Screencopy.h>
#include <SwayHeadless.h>
#include <TestTime.h>
#include <WaylandCompositor.h>
#include <WestonHeadless.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using e2e::PixelSize;
using e2e::ProtocolTrace;
using testsupport::deadline;
using testsupport::WaylandCompositor;

// What the surface should be given: its buffers' size, their scale, and the
// viewport's destination where a fractional scale needs one.
struct Drawn {
    PixelSize buffer;
    int bufferScale;
    std::optional<PixelSize> destination;
};

std::ostream& operator<<(std::ostream& out, const Drawn& drawn)
{
    out << drawn.buffer << " buffers at buffer scale " << drawn.bufferScale << ", viewport destination ";
    if (drawn.destination)
        return out << *drawn.destination;
    return out << "unset";
}

bool shows(const ProtocolTrace& trace, const Drawn& drawn)
{
    return !trace.buffers.empty() && trace.buffers.back() == drawn.buffer && trace.bufferScale == drawn.bufferScale &&
           trace.destination == drawn.destination;
}

// An output as the program should draw for it: its size in pixels and in
// logical units, and the integer scale its wl_output announces, nothing where
// no integer scale is right (a fractional one).
struct Scaled {
    PixelSize pixels;
    PixelSize logical;
    std::optional<int> integerScale;
};

// Where the compositor offers fractional scales (wp_fractional_scale with
// wp_viewporter: kwin, and sway on Debian 13, not on 12), the buffer has the
// output's pixels at scale 1 and the viewport the logical size; so too where
// it offers only wp_viewporter and the output's scale is fractional; else the
// buffer scale is the output's integer scale and there is no viewport.
// Nothing where the compositor offers neither way to draw it sharp.
std::optional<Drawn> drawnFor(const Scaled& scaled, bool fractional, bool viewporter)
{
    if (fractional || (viewporter && !scaled.integerScale))
        return Drawn{scaled.pixels, 1, scaled.logical};
    if (scaled.integerScale)
        return Drawn{scaled.pixels, *scaled.integerScale, std::nullopt};
    return std::nullopt;
}

// A scale change while the program runs, and what it should draw then.
struct Change {
    const char* what;
    std::function<bool(WaylandCompositor&)> make;
    Scaled scaled;
};

struct ScaleCase {
    const char* name;
    std::function<std::unique_ptr<WaylandCompositor>()> start;
    // What is done to the compositor before the program starts.
    std::function<bool(WaylandCompositor&)> prepare;
    Scaled scaled;
    std::optional<Change> change;
    // What its output shows, where the compositor can say (weston, and sway
    // and phoc where grim is installed); nothing where it cannot.
    std::function<std::optional<testsupport::Image>(WaylandCompositor&)> shoot = nullptr;
    // Whether every one of a few screenshots is to show the line sharp, or
    // the first where it can be read.
    bool everyShot = false;
};

void PrintTo(const ScaleCase& c, std::ostream* out)
{
    *out << c.name;
}

// Where the line is one pixel sharp: in every row it lights, one pixel, pure
// white. A buffer stretched to the output shows a ramp of greys instead.
// Empty when sharp, else the first row that is not.
std::string blur(const testsupport::Image& shot)
{
    for (int y = 0; y < shot.height; ++y) {
        int lit = 0;
        bool grey = false;
        for (int x = 0; x < shot.width; ++x)
            if (const std::uint32_t pixel = shot.at(x, y); pixel != 0) {
                ++lit;
                grey = grey || pixel != 0xffffff;
            }
        if (lit > 1 || grey) {
            std::ostringstream row;
            row << "row " << y << ":" << std::hex << std::setfill('0');
            for (int x = 0; x < shot.width; ++x)
                if (shot.at(x, y) != 0)
                    row << " " << std::dec << x << "=" << std::hex << std::setw(6) << shot.at(x, y);
            return row.str();
        }
    }
    return {};
}

class ScaledOutputTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScaledOutputTest, ItDrawsAtTheOutputsPixelSize)
{
    const ScaleCase& c = GetParam();
    std::unique_ptr<WaylandCompositor> compositor;
    try {
        compositor = c.start();
    } catch (const testsupport::CompositorUnavailable& unavailable) {
        GTEST_SKIP() << unavailable.what();
    }
    const e2e::CompositorWatch watch(*compositor);
    const std::vector<std::string> globals = compositor->globals(deadline(5s));
    const auto offers = [&](const char* interface) {
        return std::find(globals.begin(), globals.end(), interface) != globals.end();
    };
    const bool viewporter = offers("wp_viewporter");
    const bool fractional = offers("wp_fractional_scale_manager_v1") && viewporter;
    const std::optional<Drawn> drawn = drawnFor(c.scaled, fractional, viewporter);
    ASSERT_TRUE(drawn) << compositor->name() << " offers no fractional scale, which this output needs";
    if (c.prepare) {
        ASSERT_TRUE(c.prepare(*compositor)) << "the compositor did not take the scale";
    }

    e2e::WaylandRun run(*compositor, c.name, e2e::Pacing::driver);
    run.start(e2e::protocolTraced);
    // Mesa makes a buffer as it first draws into it: three frames' worth.
    const auto drawnAndSettled = [&](const ProtocolTrace& trace) {
        return shows(trace, *drawn) && trace.buffers.size() >= 2;
    };
    ProtocolTrace trace = run.waitForTrace(drawnAndSettled, deadline(20s));
    ASSERT_TRUE(drawnAndSettled(trace)) << "expected " << *drawn << "; the trace shows " << trace.describe() << "\n"
                                        << trace.programLines;
    // From the first frame on, the compositor leaving the size to it or not.
    for (std::size_t i = 0; i < trace.buffers.size(); ++i)
        EXPECT_EQ(trace.buffers[i], drawn->buffer) << "buffer " << i << " of " << trace.describe();
    std::cout << c.name << ": " << trace.describe() << "\n";

    if (c.shoot) {
        // A few frames, for one where the line is readable, or each; those
        // from before the compositor shows the program's picture (black but
        // for the line) left out.
        std::string blurred = "no screenshot showed the program's picture";
        int shots = 0, sharp = 0;
        bool taken = false;
        const auto until = std::chrono::steady_clock::now() + deadline(10s);
        while (shots < 12 && std::chrono::steady_clock::now() < until) {
            const std::optional<testsupport::Image> image = c.shoot(*compositor);
            if (!image) {
                std::cout << c.name << ": " << compositor->name() << " takes no screenshots here\n";
                break;
            }
            taken = true;
            std::this_thread::sleep_for(50ms);
            if (image->at(0, 0) != 0)
                continue;
            ++shots;
            static const e2e::LineModel model;
            const e2e::LineCheck line = e2e::checkLine(*image, model, 0);
            const bool readable = line.verdict == e2e::Verdict::centred || line.verdict == e2e::Verdict::tooNear;
            if (!readable && !c.everyShot)
                continue;
            const PixelSize shown{image->width, image->height};
            EXPECT_EQ(shown, drawn->buffer) << "the output's pixel size";
            blurred = readable ? blur(*image) : "screenshot " + std::to_string(shots) + ": " + line.seen;
            if (!blurred.empty() || !c.everyShot)
                break;
            ++sharp;
        }
        if (taken) {
            EXPECT_EQ(blurred, "") << "the line is not there one pixel sharp (" << sharp << " screenshots were)";
        }
    }

    if (c.change) {
        const std::optional<Drawn> then = drawnFor(c.change->scaled, fractional, viewporter);
        ASSERT_TRUE(then) << compositor->name() << " offers no fractional scale, which the output then needs";
        const std::size_t before = trace.buffers.size();
        ASSERT_TRUE(c.change->make(*compositor)) << "the compositor did not take the change: " << c.change->what;
        const auto changed = [&](const ProtocolTrace& now) { return shows(now, *then); };
        trace = run.waitForTrace(changed, deadline(10s));
        ASSERT_TRUE(changed(trace)) << "after " << c.change->what << " expected " << *then
                                    << "; the trace shows " << trace.describe();
        for (std::size_t i = before; i < trace.buffers.size(); ++i)
            EXPECT_EQ(trace.buffers[i], then->buffer) << "buffer " << i << " of " << trace.describe();
        std::cout << c.name << " after " << c.change->what << ": " << trace.describe() << "\n";
    }
    ASSERT_TRUE(run.program->running()) << trace.programLines;
    EXPECT_EQ(trace.programLines, run.expectedStderr());
}

bool swayScale(WaylandCompositor& compositor, const char* scale)
{
    return dynamic_cast<testsupport::SwayHeadless&>(compositor).command({"output", "HEADLESS-1", "scale", scale});
}

std::optional<testsupport::Image> westonShot(WaylandCompositor& weston)
{
    return dynamic_cast<testsupport::WestonHeadless&>(weston).screenshot();
}


bool mutterScale(WaylandCompositor& compositor, double scale)
{
    std::string failure;
    const bool set = dynamic_cast<testsupport::MutterHeadless&>(compositor).setScale(scale, failure);
    if (!set)
        std::cout << "mutter refused the scale " << scale << ": " << failure << "\n";
    return set;
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, ScaledOutputTest,
    testing::Values(
        // 640x480 logical, 1280x960 pixels.
        ScaleCase{"westonAtTwo",
                  [] { return std::make_unique<testsupport::WestonHeadless>(640, 480, 2); },
                  nullptr,
                  {{1280, 960}, {640, 480}, 2},
                  std::nullopt,
                  westonShot},
        // sway's mode is in pixels: 640x480 at scale 2 is 320x240 logical.
        // Its first configure is 0x0, the size left to the window.
        ScaleCase{"swayAtTwoThenOne",
                  [] { return std::make_unique<testsupport::SwayHeadless>(640, 480); },
                  [](WaylandCompositor& sway) { return swayScale(sway, "2"); },
                  {{640, 480}, {320, 240}, 2},
                  Change{"sway's output scale set to 1", [](WaylandCompositor& sway) { return swayScale(sway, "1"); },
                         {{640, 480}, {640, 480}, 1}}},
        // 640x480 logical at 1.5: 960x720 pixels.
        ScaleCase{"kwinAtOneAndAHalf",
                  [] { return std::make_unique<testsupport::KwinVirtual>(640, 480, 150); },
                  nullptr,
                  {{960, 720}, {640, 480}, std::nullopt},
                  std::nullopt},
        // phoc's mode is in pixels, as sway's: at 2, 320x240 logical.
        ScaleCase{"phocAtOne",
                  [] { return std::make_unique<testsupport::PhocHeadless>(640, 480, 1); },
                  nullptr,
                  {{640, 480}, {640, 480}, 1},
                  std::nullopt},
        ScaleCase{"phocAtTwo",
                  [] { return std::make_unique<testsupport::PhocHeadless>(640, 480, 2); },
                  nullptr,
                  {{640, 480}, {320, 240}, 2},
                  std::nullopt},
        // sway at 1.5 (on 1.7 announced as 2): 840x525 pixels, 560x350
        // logical; then at 1.75, while the program runs: 480x300. A size
        // both divide, so that the fractional protocol's rounding (sway 1.10)
        // gives the same pixels.
        ScaleCase{"swayAtOneAndAHalfThenThreeQuarters",
                  [] { return std::make_unique<testsupport::SwayHeadless>(840, 525); },
                  [](WaylandCompositor& sway) { return swayScale(sway, "1.5"); },
                  {{840, 525}, {560, 350}, std::nullopt},
                  Change{"sway's output scale set to 1.75",
                         [](WaylandCompositor& sway) { return swayScale(sway, "1.75"); },
                         {{840, 525}, {480, 300}, std::nullopt}},
                  testsupport::screencopy,
                  true},
        // phoc at 1.5 (announced as 2): 960x600 pixels, 640x400 logical.
        ScaleCase{"phocAtOneAndAHalf",
                  [] { return std::make_unique<testsupport::PhocHeadless>(960, 600, 1.5); },
                  nullptr,
                  {{960, 600}, {640, 400}, std::nullopt},
                  std::nullopt,
                  testsupport::screencopy,
                  true},
        // GNOME at 1.5 and 1.25 (announced as 2), with its own settings:
        // 1920x1200 pixels, the smallest size for which it offers both.
        ScaleCase{"gnomeAtOneAndAHalf",
                  [] { return std::make_unique<testsupport::MutterHeadless>(1920, 1200, true); },
                  [](WaylandCompositor& mutter) { return mutterScale(mutter, 1.5); },
                  {{1920, 1200}, {1280, 800}, std::nullopt},
                  Change{"mutter's monitor scale set to 1.25",
                         [](WaylandCompositor& mutter) { return mutterScale(mutter, 1.25); },
                         {{1920, 1200}, {1536, 960}, std::nullopt}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
