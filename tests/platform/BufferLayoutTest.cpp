// What the Wayland window draws on scaled outputs: the buffer for a logical
// size at an output's integer scale or the compositor's fractional one (in
// 120ths, rounded halfway away from zero as the protocol says), and an
// output's logical size from its mode when it says no other.

#include "BufferLayout.h"
#include "Outputs.h"

#include <gtest/gtest.h>

#include <wayland-client-protocol.h>

#include <cstdint>
#include <ostream>

namespace {

using platform::wayland::BufferLayout;

struct LayoutCase {
    const char* name;
    int logicalWidth, logicalHeight;
    int outputScale;
    std::uint32_t preferredScale;
    BufferLayout expected;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class BufferLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(BufferLayoutTest, drawsAtTheScaleTheCompositorWants)
{
    const LayoutCase& c = GetParam();
    const BufferLayout layout =
        platform::wayland::layoutBuffer(c.logicalWidth, c.logicalHeight, c.outputScale, c.preferredScale);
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
                    LayoutCase{"fractionalOverInteger", 640, 480, 2, 180, {960, 720, 1, true}}),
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
