// Which GLX framebuffer config the window gets, by the X visual behind each and
// what it holds: an opaque visual of the screen's own depth (16, 24, 30 bits)
// even where the driver lists 32-bit ARGB visuals first or alone at RGBA8.

#include "ConfigChoice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::x11::ConfigTraits;

ConfigTraits config(int visualDepth, unsigned long red, unsigned long green, unsigned long blue, int redBits,
                    int greenBits, int blueBits, int alpha, int depth)
{
    ConfigTraits c;
    c.visualDepth = visualDepth;
    c.redMask = red;
    c.greenMask = green;
    c.blueMask = blue;
    c.red = redBits;
    c.green = greenBits;
    c.blue = blueBits;
    c.alpha = alpha;
    c.depth = depth;
    return c;
}

ConfigTraits withDepth(ConfigTraits c, int depth)
{
    c.depth = depth;
    return c;
}

ConfigTraits withCaveat(ConfigTraits c)
{
    c.caveat = true;
    return c;
}

// As Mesa lists them on Xvfb: RGBA8 on 24-bit visuals and on the 32-bit ARGB
// one at every depth; 5-6-5 at 16; 10-10-10 with and without 2 bits of alpha
// at 30, in either channel order.
const ConfigTraits rgb888 = config(24, 0xFF0000, 0xFF00, 0xFF, 8, 8, 8, 0, 24);
const ConfigTraits rgba8 = config(24, 0xFF0000, 0xFF00, 0xFF, 8, 8, 8, 8, 24);
const ConfigTraits argb32 = config(32, 0xFF0000, 0xFF00, 0xFF, 8, 8, 8, 8, 24);
const ConfigTraits rgb565 = config(16, 0xF800, 0x7E0, 0x1F, 5, 6, 5, 0, 24);
const ConfigTraits rgb101010 = config(30, 0x3FF00000, 0xFFC00, 0x3FF, 10, 10, 10, 0, 24);
const ConfigTraits rgb10a2 = config(30, 0x3FF00000, 0xFFC00, 0x3FF, 10, 10, 10, 2, 24);
const ConfigTraits bgr10a2 = config(30, 0x3FF, 0xFFC00, 0x3FF00000, 10, 10, 10, 2, 24);
const ConfigTraits argb2101010 = config(32, 0x3FF00000, 0xFFC00, 0x3FF, 10, 10, 10, 2, 24);
const ConfigTraits noVisual{};

struct ChoiceCase {
    const char* name;
    int screenDepth;
    std::vector<ConfigTraits> configs;
    int chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

const ChoiceCase choiceCases[] = {
    {"rgba8OnTheScreensVisual", 24, {rgb888, rgba8, argb32}, 1},
    {"argbListedFirst", 24, {argb32, argb32, rgba8, argb32}, 2},
    {"opaqueListedFirst", 24, {rgba8, argb32}, 0},
    // At RGBA8 a 16-bit screen offers only the ARGB visual.
    {"sixteenBitScreen", 16, {argb32, rgb565, withDepth(rgb565, 32)}, 1},
    {"sixteenBitScreenListedFirst", 16, {rgb565, argb32}, 0},
    {"thirtyBitScreen", 30, {argb32, rgb101010, rgb10a2, argb2101010}, 2},
    {"thirtyBitScreenEitherChannelOrder", 30, {argb32, bgr10a2, rgb10a2}, 1},
    // A visual deeper than the screen's, still opaque, before a translucent one.
    {"otherOpaqueDepthBeforeArgb", 16, {argb32, rgba8}, 1},
    {"theScreensDepthBeforeMoreColour", 24, {rgb10a2, rgba8}, 1},
    {"depth24BeforeDepth16", 24, {withDepth(rgba8, 16), rgba8}, 1},
    {"depth32NoBetterThan24", 24, {withDepth(rgba8, 32), rgba8}, 0},
    {"depthBeforeAlpha", 24, {withDepth(rgba8, 16), rgb888}, 1},
    {"caveatLast", 24, {withCaveat(rgba8), rgb888}, 1},
    {"caveatWhenNothingElse", 24, {withCaveat(rgba8), argb32}, 0},
    {"noVisualSkipped", 24, {noVisual, argb32, rgba8}, 2},
    // Translucent beats no window at all.
    {"onlyArgb", 24, {argb32, argb2101010, argb32}, 1},
    {"onlyArgbAfterNoVisual", 16, {noVisual, argb32}, 1},
    {"noVisualAtAll", 24, {noVisual, noVisual}, -1},
    {"none", 24, {}, -1},
};

class ConfigChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ConfigChoice, PicksAnOpaqueVisualOfTheScreensDepth)
{
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(platform::x11::chooseConfig(c.configs, c.screenDepth), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(Configs, ConfigChoice, testing::ValuesIn(choiceCases), testing::PrintToStringParamName());

} // namespace
