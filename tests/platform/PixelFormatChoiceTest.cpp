// Which pixel format the Windows window gets among those a display lists: a
// double-buffered RGBA8 with depth where there is one, else the best RGB
// format with depth (16-bit and 10-10-10-2 screens), never one that cannot be
// drawn to.

#include "PixelFormatChoice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::win32::PixelFormatTraits;

PixelFormatTraits format(int red, int green, int blue, int alpha, int depth)
{
    PixelFormatTraits f;
    f.window = f.opengl = f.doubleBuffered = f.rgba = f.accelerated = true;
    f.red = red;
    f.green = green;
    f.blue = blue;
    f.alpha = alpha;
    f.depth = depth;
    return f;
}

const PixelFormatTraits rgba8 = format(8, 8, 8, 8, 24);
const PixelFormatTraits rgba8Depth32 = format(8, 8, 8, 8, 32);
const PixelFormatTraits rgba8Depth16 = format(8, 8, 8, 8, 16);
const PixelFormatTraits rgb8 = format(8, 8, 8, 0, 24);
const PixelFormatTraits rgb565 = format(5, 6, 5, 0, 24);
const PixelFormatTraits rgb565Depth16 = format(5, 6, 5, 0, 16);
const PixelFormatTraits rgb10a2 = format(10, 10, 10, 2, 24);
const PixelFormatTraits rgb10a2Depth16 = format(10, 10, 10, 2, 16);
const PixelFormatTraits rgb10a2Depth32 = format(10, 10, 10, 2, 32);

PixelFormatTraits without(PixelFormatTraits f, bool PixelFormatTraits::*flag)
{
    f.*flag = false;
    return f;
}

const PixelFormatTraits rgba8NoDepth = format(8, 8, 8, 8, 0);
const PixelFormatTraits rgba8Single = without(rgba8, &PixelFormatTraits::doubleBuffered);
const PixelFormatTraits rgba8Bitmap = without(rgba8, &PixelFormatTraits::window);
const PixelFormatTraits rgba8Gdi = without(rgba8, &PixelFormatTraits::opengl);
const PixelFormatTraits rgba8Indexed = without(rgba8, &PixelFormatTraits::rgba);
const PixelFormatTraits rgba8Generic = without(rgba8, &PixelFormatTraits::accelerated);

struct ChoiceCase {
    const char* name;
    std::vector<PixelFormatTraits> formats;
    int suggested;
    int chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

const ChoiceCase choiceCases[] = {
    {"suggestedRgba8", {rgba8Single, rgba8, rgba8}, 3, 3},
    {"firstRgba8WhenSuggestionIsWorse", {rgba8NoDepth, rgba8, rgb565}, 3, 2},
    {"firstRgba8WithoutSuggestion", {rgba8Single, rgba8Depth32, rgba8}, 0, 2},
    // Wine's ChoosePixelFormat drops alpha: an RGBA8 one listed after is taken.
    {"rgba8OverSuggestedRgb8", {rgb8, rgba8}, 1, 2},
    {"rgba8OverDeepColour", {rgb10a2, rgba8}, 1, 2},
    {"rgba8NeedsDepth24", {rgba8Depth16, rgb10a2}, 1, 2},
    // A 30-bit screen (wine on Xvfb at depth 30): every double-buffered format is 10-10-10-2.
    {"deepColourScreen", {rgb10a2Depth16, rgb10a2, rgb10a2Depth32}, 0, 2},
    {"deepColourScreenSuggested", {rgb10a2Depth16, rgb10a2, rgb10a2Depth32}, 3, 3},
    // A 16-bit screen: 5-6-5 only, the most depth up to 24.
    {"sixteenBitScreen", {rgb565Depth16, rgb565}, 0, 2},
    {"sixteenBitScreenSuggested", {rgb565Depth16, rgb565}, 1, 2},
    {"moreColourOverMoreDepth", {rgb565, format(8, 8, 8, 0, 16)}, 0, 2},
    {"accelerated565OverGenericRgba8", {rgba8Generic, rgb565}, 1, 2},
    {"genericWhenNothingElse", {rgba8Single, rgba8Generic}, 0, 2},
    {"suggestionOutOfRange", {rgb565, rgba8}, 7, 2},
    {"noneDrawable", {rgba8NoDepth, rgba8Single, rgba8Bitmap, rgba8Gdi, rgba8Indexed}, 2, 0},
    {"none", {}, 0, 0},
};

class PixelFormatChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(PixelFormatChoice, PicksTheBestDrawableFormat)
{
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(platform::win32::choosePixelFormat(c.formats, c.suggested), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(Formats, PixelFormatChoice, testing::ValuesIn(choiceCases),
                         testing::PrintToStringParamName());

} // namespace
