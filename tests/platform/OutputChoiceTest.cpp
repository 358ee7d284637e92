// Which output the Wayland window draws for: each row is what the outputs
// said (in the order they were bound) and which of them the surface is on,
// with the size, pixels and scale the window then takes. A size of one output
// at another's scale is the fault the first rows catch.

#include "OutputChoice.h"

#include <gtest/gtest.h>

#include <wayland-client-protocol.h>

#include <optional>
#include <ostream>
#include <vector>

namespace {

using platform::wayland::LogicalSize;
using platform::wayland::OutputReport;

struct ChoiceCase {
    const char* name;
    std::vector<OutputReport> outputs;
    std::optional<LogicalSize> logicalSize;
    std::optional<LogicalSize> pixels;
    int scale;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

std::string text(const std::optional<LogicalSize>& size)
{
    return size ? std::to_string(size->width) + "x" + std::to_string(size->height) : "nothing";
}

class OutputChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(OutputChoiceTest, takesSizeAndScaleOfOneOutput)
{
    const ChoiceCase& c = GetParam();
    const auto choice = platform::wayland::chooseOutput(c.outputs);
    EXPECT_EQ(text(choice.logicalSize), text(c.logicalSize));
    EXPECT_EQ(text(choice.pixels), text(c.pixels));
    EXPECT_EQ(choice.scale, c.scale);
}

constexpr int normal = WL_OUTPUT_TRANSFORM_NORMAL;
constexpr int notOn = -1;
// {scale, transform, mode, xdg_output's logical size, place among those the surface is on}
constexpr OutputReport atOne{1, normal, 1280, 1024, 1280, 1024, notOn};
constexpr OutputReport atTwo{2, normal, 1280, 1024, 640, 512, notOn};
constexpr LogicalSize full{1280, 1024};
constexpr LogicalSize half{640, 512};
constexpr LogicalSize pixels{1280, 1024};

OutputReport on(OutputReport o, int at)
{
    o.enteredAt = at;
    return o;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputChoiceTest,
    testing::Values(
        // Before any enter, the first output's size goes with its own scale,
        // not with the largest of all (a 1280x1024 size at scale 2).
        ChoiceCase{"firstFramesOneOutput", {atOne, atTwo}, full, pixels, 1},
        ChoiceCase{"firstFramesScaledFirst", {atTwo, atOne}, half, pixels, 2},
        // An output that has said nothing yet is passed over, for size and scale.
        ChoiceCase{"firstFramesFirstUnsaid", {OutputReport{3, normal, 0, 0, 0, 0, notOn}, atTwo}, half, pixels, 2},
        ChoiceCase{"enteredTheSecond", {atOne, on(atTwo, 0)}, half, pixels, 2},
        // On both: the first entered's size, the largest scale.
        ChoiceCase{"enteredBoth", {on(atOne, 0), on(atTwo, 1)}, full, pixels, 2},
        ChoiceCase{"enteredBothOtherOrder", {on(atOne, 1), on(atTwo, 0)}, half, pixels, 2},
        // sway 1.7 at 1.5: scale 2, 1920x1200 pixels, 1280x800 logical.
        ChoiceCase{"fractionalOutput", {on(OutputReport{2, normal, 1920, 1200, 1280, 800, notOn}, 0)},
                   LogicalSize{1280, 800}, LogicalSize{1920, 1200}, 2},
        // Turned by 90 degrees: the mode's sides swap, xdg_output's are turned already.
        ChoiceCase{"fractionalTurned", {OutputReport{2, WL_OUTPUT_TRANSFORM_90, 1920, 1200, 800, 1280, notOn}},
                   LogicalSize{800, 1280}, LogicalSize{1200, 1920}, 2},
        // No xdg_output: the mode over the scale, and no pixels to draw a ratio from.
        ChoiceCase{"modeOnly", {OutputReport{2, normal, 1280, 1024, 0, 0, notOn}}, half, std::nullopt, 2},
        // xdg_output's size of before the scale changed (sway's, smaller
        // than the mode over the new scale): the mode's instead.
        ChoiceCase{"staleLogicalSize", {OutputReport{1, normal, 640, 480, 320, 240, notOn}}, LogicalSize{640, 480},
                   std::nullopt, 1},
        ChoiceCase{"nothingSaid", {OutputReport{2, normal, 0, 0, 0, 0, notOn}}, std::nullopt, std::nullopt, 2},
        ChoiceCase{"noOutputs", {}, std::nullopt, std::nullopt, 1}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

} // namespace
