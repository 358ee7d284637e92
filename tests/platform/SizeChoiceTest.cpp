// When the Wayland window's surface takes a new size and scale: each row is
// one compositor's order of events, frame by frame, from the first configure
// on, with what the surface is given after each frame (or nothing, when it
// keeps what it has). A frame drawn at a scale and a size that do not go
// together (the new scale at the old size) is the fault these rows catch.

#include "SizeChoice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <vector>

namespace {

using platform::wayland::LogicalSize;
using platform::wayland::SizeNews;
using platform::wayland::SizeState;
using platform::wayland::SurfaceSize;

// What came since the frame before.
enum Said : unsigned { nothing = 0, outputs = 1, entered = 2, preferred = 4 };

// The outputs as they are then: their logical size (0 x 0: none said) and
// scale, and their pixels where xdg_output said that size and the surface
// has a viewport (0 x 0: not).
struct OutputsNow {
    int width, height, scale;
    int pixelWidth = 0, pixelHeight = 0;
};

// What the surface is given: its logical size, its buffer's pixels and how
// the compositor is told (buffer scale, or the viewport).
struct Given {
    int logicalWidth, logicalHeight, pixelWidth, pixelHeight, bufferScale;
    bool viewport;
};

struct Frame {
    int atMs;
    std::optional<LogicalSize> configure;
    unsigned said;
    OutputsNow outputsNow;
    std::uint32_t preferredScale; // 120ths; 0: none
    std::optional<Given> given;
};

struct OrderCase {
    const char* name;
    std::vector<Frame> frames;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class SizeChoiceTest : public testing::TestWithParam<OrderCase> {};

TEST_P(SizeChoiceTest, givesTheSurfaceAScaleAndASizeThatGoTogether)
{
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    SizeState state;
    int index = 0;
    for (const Frame& frame : GetParam().frames) {
        SCOPED_TRACE("frame " + std::to_string(index++) + " at " + std::to_string(frame.atMs) + " ms");
        SizeNews news;
        news.configure = frame.configure;
        news.outputsChanged = frame.said & outputs;
        news.enteredChanged = frame.said & entered;
        news.preferredScaleChanged = frame.said & preferred;
        if (frame.outputsNow.width > 0)
            news.outputSize = LogicalSize{frame.outputsNow.width, frame.outputsNow.height};
        if (frame.outputsNow.pixelWidth > 0)
            news.outputPixels = LogicalSize{frame.outputsNow.pixelWidth, frame.outputsNow.pixelHeight};
        news.outputScale = frame.outputsNow.scale;
        news.preferredScale = frame.preferredScale;
        news.now = start + std::chrono::milliseconds(frame.atMs);
        const auto step = platform::wayland::chooseSize(state, news);
        state = step.state;
        ASSERT_EQ(step.size.has_value(), frame.given.has_value());
        if (!frame.given)
            continue;
        const SurfaceSize& size = *step.size;
        const Given& want = *frame.given;
        EXPECT_EQ(size.logicalWidth, want.logicalWidth);
        EXPECT_EQ(size.logicalHeight, want.logicalHeight);
        EXPECT_EQ(size.buffer.width, want.pixelWidth);
        EXPECT_EQ(size.buffer.height, want.pixelHeight);
        EXPECT_EQ(size.buffer.bufferScale, want.bufferScale);
        EXPECT_EQ(size.buffer.viewport, want.viewport);
    }
}

constexpr std::nullopt_t none = std::nullopt;
// One output of 1280 x 1024 pixels, at scale 1 and then at 2.
constexpr OutputsNow atOne{1280, 1024, 1};
constexpr OutputsNow atTwo{640, 512, 2};
constexpr LogicalSize full{1280, 1024};
constexpr LogicalSize half{640, 512};
constexpr Given fullAtOne{1280, 1024, 1280, 1024, 1, false};
constexpr Given halfAtTwo{640, 512, 1280, 1024, 2, false};
// The old logical size at the new scale: what a compositor that sends no
// configure for the new scale gets after the wait.
constexpr Given fullAtTwo{1280, 1024, 2560, 2048, 2, false};

INSTANTIATE_TEST_SUITE_P(
    EventOrders, SizeChoiceTest,
    testing::Values(
        // The first frame takes the first configure, whatever else came.
        OrderCase{"firstConfigure", {{0, full, outputs | entered, atOne, 0, fullAtOne}, {16, none, nothing, atOne, 0, none}}},
        // sway: the output's scale and done first, the configure with the new
        // logical size a frame later.
        OrderCase{"swayScaleFirst",
                  {{0, full, entered, atOne, 0, fullAtOne},
                   {16, none, outputs, atTwo, 0, none},
                   {33, half, nothing, atTwo, 0, halfAtTwo}}},
        // sway on a busy machine: the configure 300 ms after the scale.
        OrderCase{"swayBusyConfigureLate",
                  {{0, full, entered, atOne, 0, fullAtOne},
                   {16, none, outputs, atTwo, 0, none},
                   {150, none, nothing, atTwo, 0, none},
                   {316, half, nothing, atTwo, 0, halfAtTwo}}},
        // sway, busy: the new scale with the surface's first enter, before
        // the configure that brings the size.
        OrderCase{"swayScaleWithFirstEnter",
                  {{0, full, nothing, atOne, 0, fullAtOne},
                   {16, none, outputs | entered, atTwo, 0, none},
                   {33, half, nothing, atTwo, 0, halfAtTwo}}},
        // mutter: the configure first, the output's news read with it.
        OrderCase{"mutterConfigureFirst",
                  {{0, full, entered, atOne, 0, fullAtOne}, {16, half, outputs, atTwo, 0, halfAtTwo}}},
        // mutter: the configure first, then leave and enter of the output at
        // its new scale a frame later.
        OrderCase{"mutterConfigureThenEnter",
                  {{0, full, entered, atOne, 0, fullAtOne},
                   {16, half, nothing, atOne, 0, Given{640, 512, 640, 512, 1, false}},
                   {33, none, entered, atTwo, 0, halfAtTwo}}},
        // phoc: the scale and the configure in one read.
        OrderCase{"phocBothAtOnce",
                  {{0, full, entered, atOne, 0, fullAtOne}, {16, half, outputs | entered, atTwo, 0, halfAtTwo}}},
        // kwin: the preferred fractional scale at once, at the size there is;
        // its configure with the new logical size after.
        OrderCase{"kwinPreferredScaleFirst",
                  {{0, full, entered, atOne, 120, Given{1280, 1024, 1280, 1024, 1, true}},
                   {16, none, preferred, atOne, 180, Given{1280, 1024, 1920, 1536, 1, true}},
                   {33, LogicalSize{853, 683}, outputs, OutputsNow{853, 683, 1}, 180,
                    Given{853, 683, 1280, 1025, 1, true}}}},
        // sway 1.7 at 1.5, no fractional scale: scale 2 announced, the
        // buffer of the output's pixels through the viewport; then set to 1
        // while running, the scale first and the configure after.
        OrderCase{"swayOneAndAHalfThenOne",
                  {{0, LogicalSize{1280, 800}, entered, OutputsNow{1280, 800, 2, 1920, 1200}, 0,
                    Given{1280, 800, 1920, 1200, 1, true}},
                   {16, none, outputs, OutputsNow{1920, 1200, 1, 1920, 1200}, 0, none},
                   {33, LogicalSize{1920, 1200}, nothing, OutputsNow{1920, 1200, 1, 1920, 1200}, 0,
                    Given{1920, 1200, 1920, 1200, 1, false}}}},
        // GNOME 43 from 1.5 to 1.25 (both announced as 2): a configure of
        // the old size with the output's news, the surface leaving and
        // entering it; the configure with the new size a frame later.
        OrderCase{"mutterFractionalRescale",
                  {{0, LogicalSize{1280, 800}, entered, OutputsNow{1280, 800, 2, 1920, 1200}, 0,
                    Given{1280, 800, 1920, 1200, 1, true}},
                   {16, LogicalSize{1280, 800}, outputs | entered, OutputsNow{1536, 960, 2, 1920, 1200}, 0, none},
                   {33, LogicalSize{1536, 960}, entered, OutputsNow{1536, 960, 2, 1920, 1200}, 0,
                    Given{1536, 960, 1920, 1200, 1, true}}}},
        // The same at integer scales, from 1 to 2.
        OrderCase{"mutterRescaleOldSizeFirst",
                  {{0, full, entered, atOne, 0, fullAtOne},
                   {16, full, outputs | entered, atTwo, 0, none},
                   {33, half, nothing, atTwo, 0, halfAtTwo}}},
        // A configure of the size there is, nothing else new: nothing to do.
        OrderCase{"sameConfigureAgain",
                  {{0, full, entered, atOne, 0, fullAtOne}, {16, full, nothing, atOne, 0, none}}},
        // The same output where the surface has no viewport: the integer scale.
        OrderCase{"oneAndAHalfNoViewport",
                  {{0, LogicalSize{1280, 800}, entered, OutputsNow{1280, 800, 2}, 0,
                    Given{1280, 800, 2560, 1600, 2, false}}}},
        // weston: a configure of 0 x 0 leaves the size to the window: the
        // output's, and a new scale takes effect at once.
        OrderCase{"westonZeroConfigure",
                  {{0, LogicalSize{0, 0}, entered, atOne, 0, fullAtOne},
                   {16, none, outputs, atTwo, 0, halfAtTwo},
                   {33, none, nothing, atTwo, 0, none}}},
        // 0 x 0 before any output said its size: the fallback.
        OrderCase{"zeroConfigureNoOutput",
                  {{0, LogicalSize{0, 0}, nothing, OutputsNow{0, 0, 1}, 0, Given{640, 480, 640, 480, 1, false}}}},
        // A new scale and no configure: the old size at the new scale once
        // the wait is over, not before.
        OrderCase{"noConfigureComes",
                  {{0, full, entered, atOne, 0, fullAtOne},
                   {16, none, outputs, atTwo, 0, none},
                   {1015, none, nothing, atTwo, 0, none},
                   {1016, none, nothing, atTwo, 0, fullAtTwo},
                   {1033, none, nothing, atTwo, 0, none}}},
        // The output the surface was on removed (leaving it on one at scale
        // 1): the configure for the other output's size follows.
        OrderCase{"outputRemoved",
                  {{0, half, entered, atTwo, 0, halfAtTwo},
                   {16, none, outputs | entered, atOne, 0, none},
                   {33, full, nothing, atOne, 0, fullAtOne}}},
        // Removed while the size is the window's own: the other output's size at once.
        OrderCase{"outputRemovedOwnSize",
                  {{0, LogicalSize{0, 0}, entered, atTwo, 0, halfAtTwo},
                   {16, none, outputs | entered, atOne, 0, fullAtOne}}},
        // Moved to another output of the same scale: at once.
        OrderCase{"enteredAnother",
                  {{0, full, entered, atOne, 0, fullAtOne},
                   {16, none, entered, atOne, 0, fullAtOne}}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

} // namespace
