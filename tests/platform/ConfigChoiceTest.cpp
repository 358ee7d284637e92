// Which GLX framebuffer config the window gets, by the X visual behind each:
// an opaque one even where the driver lists 32-bit ARGB visuals first.

#include "ConfigChoice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::x11::ConfigVisual;

const ConfigVisual rgb24{24, 0xFF0000, 0x00FF00, 0x0000FF};
const ConfigVisual argb32{32, 0xFF0000, 0x00FF00, 0x0000FF};
const ConfigVisual rgb30{30, 0x3FF00000, 0x000FFC00, 0x000003FF};
const ConfigVisual argb2101010{32, 0x3FF00000, 0x000FFC00, 0x000003FF};
const ConfigVisual noVisual{};

struct ChoiceCase {
    const char* name;
    std::vector<ConfigVisual> visuals;
    int chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

const ChoiceCase choiceCases[] = {
    {"argbListedFirst", {argb32, argb32, rgb24, argb32}, 2},
    {"opaqueListedFirst", {rgb24, argb32}, 0},
    {"deepColourOpaque", {argb2101010, rgb30}, 1},
    {"noVisualSkipped", {noVisual, argb32, rgb24}, 2},
    // Translucent beats no window at all.
    {"onlyArgb", {argb32, argb2101010}, 0},
    {"onlyArgbAfterNoVisual", {noVisual, argb32}, 1},
    {"noVisualAtAll", {noVisual, noVisual}, -1},
    {"none", {}, -1},
};

class ConfigChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ConfigChoice, PicksTheFirstOpaqueVisual)
{
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(platform::x11::chooseOpaqueConfig(c.visuals), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(Visuals, ConfigChoice, testing::ValuesIn(choiceCases),
                         testing::PrintToStringParamName());

} // namespace
