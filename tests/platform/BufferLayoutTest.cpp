// What the Wayland window draws on scaled outputs: the buffer for a logical
// size at an output's integer scale, the compositor's fractional one (in
// 120ths, rounded halfway away from zero as the protocol says) or, without
// one, the output's own ratio of pixels to logical units; and an output's
// logical size from its mode when it says no other.

#include "BufferLayout.h"
#include "OutputChoice.h"

#include <gtest/gtest.h>

#include <wayland-client-protocol.h>

#include <cstdint>
#include <ostream>

namespace {

using platform::wayland::BufferLayout;
using platform::wayland::OutputPixels;

struct LayoutCase {
    const char* name;
    int logicalWidth, logicalHeight;
    int outputScale;
    std::uint32_t preferredScale;
    BufferLayout expected;
    OutputPixels output = {}; // where the surface has a viewport and the output its xdg_output size
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class BufferLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(BufferLayoutTest, drawsAtTheScaleTheCompositorWants)
{
    const LayoutCase& c = GetParam();
    const BufferLayout layout =
        platform::wayland::layoutBuffer(c.logicalWidth, c.logicalHeight, c.outputScale, c.preferredScale, c.output);
    EXPECT_EQ(layout.width, c.expected.width);
    EXPECT_EQ(layout.height, c.expected.height);
    EXPECT_EQ(layout.bufferScale, c.expected.bufferScale);
    EXPECT_EQ(layout.viewport, c.expected.viewport);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, BufferLayoutTest,
    testing::Values(LayoutCase{"unscaled", 640, 480, 1, 0, {640, 480, 1, false}},
                    LayoutCase{"integerTwo", 640, 480, 2, 0, {1280, 960, 2, false}},
                    LayoutCase{"integerThree", 1280, 720, 3, 0, {3840, 2160, 3, false}},
                    // An output that never said its scale counts as 1.
                    LayoutCase{"noScaleSaid", 640, 480, 0, 0, {640, 480, 1, false}},
                    LayoutCase{"oneAndAHalf", 1024, 768, 1, 180, {1536, 1152, 1, true}},
                    // 961.5 x 721.5: halfway, away from zero.
                    LayoutCase{"oneAndAHalfHalfway", 641, 481, 1, 180, {962, 722, 1, true}},
                    // 1707.5 and 960 at 1.25.
                    LayoutCase{"oneAndAQuarter", 1366, 768, 1, 150, {1708, 960, 1, true}},
                    // 1.75 of 1 is 1.75: at least one pixel.
                    LayoutCase{"tinyFractional", 1, 1, 1, 210, {2, 2, 1, true}},
                    LayoutCase{"fractionalOne", 640, 480, 1, 120, {640, 480, 1, true}},
                    // The fractional scale is the compositor's word for this surface: it wins.
                    LayoutCase{"fractionalOverInteger", 640, 480, 2, 180, {960, 720, 1, true}},
                    // No fractional scale said, the output's ratio fractional:
                    // sway 1.7 at 1.5 announces scale 2 for a 1920x1200 mode.
                    LayoutCase{"outputAtOneAndAHalf", 1280, 800, 2, 0, {1920, 1200, 1, true}, {1280, 800, 1920, 1200}},
                    // GNOME 43 at 1.25, scale 2 announced.
                    LayoutCase{"outputAtOneAndAQuarter", 1536, 960, 2, 0, {1920, 1200, 1, true}, {1536, 960, 1920, 1200}},
                    // sway at 1.75 rounds its logical size: 1097 x 686 is still 1920 x 1200.
                    LayoutCase{"outputAtOneAndThreeQuarters", 1097, 686, 2, 0, {1920, 1200, 1, true},
                               {1097, 686, 1920, 1200}},
                    // A surface smaller than the output (maximized): the output's ratio, rounded.
                    LayoutCase{"smallerThanTheOutput", 1280, 771, 2, 0, {1920, 1157, 1, true}, {1280, 800, 1920, 1200}},
                    // An integer ratio is the buffer scale's.
                    LayoutCase{"outputAtTwo", 640, 512, 2, 0, {1280, 1024, 2, false}, {640, 512, 1280, 1024}},
                    LayoutCase{"outputAtOne", 640, 512, 1, 0, {640, 512, 1, false}, {640, 512, 640, 512}},
                    // Another output the surface is on has the larger scale: it still counts.
                    LayoutCase{"besideALargerScale", 640, 512, 2, 0, {1280, 1024, 2, false}, {640, 512, 640, 512}},
                    // The compositor's own fractional scale wins over the output's ratio.
                    LayoutCase{"preferredOverOutputRatio", 1280, 800, 2, 150, {1600, 1000, 1, true},
                               {1280, 800, 1920, 1200}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

struct ModeCase {
    const char* name;
    int modeWidth, modeHeight, scale, transform;
    int width, height;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class LogicalSizeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(LogicalSizeTest, isTheModeOverTheScaleTurnedAsTheOutputIs)
{
    const ModeCase& c = GetParam();
    const auto size = platform::wayland::logicalSizeFromMode(c.modeWidth, c.modeHeight, c.scale, c.transform);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LogicalSizeTest,
    testing::Values(ModeCase{"unscaled", 1280, 1024, 1, WL_OUTPUT_TRANSFORM_NORMAL, 1280, 1024},
                    ModeCase{"scaleTwo", 1280, 960, 2, WL_OUTPUT_TRANSFORM_NORMAL, 640, 480},
                    ModeCase{"turned90", 1280, 960, 2, WL_OUTPUT_TRANSFORM_90, 480, 640},
                    ModeCase{"upsideDown", 1280, 960, 1, WL_OUTPUT_TRANSFORM_180, 1280, 960},
                    ModeCase{"flippedAndTurned270", 1920, 1080, 1, WL_OUTPUT_TRANSFORM_FLIPPED_270, 1080, 1920},
                    ModeCase{"noScaleSaid", 640, 480, 0, WL_OUTPUT_TRANSFORM_NORMAL, 640, 480}),
    [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

} // namespace
