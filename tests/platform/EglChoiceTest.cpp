// What the Wayland window takes of EGL: the first opaque config of those
// eglChooseConfig returns, and the one line about a swap interval the display
// caps, by the config's EGL_MAX_SWAP_INTERVAL.

#include "EglConfigChoice.h"
#include "EglSwapInterval.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::wayland::EglConfigTraits;

const EglConfigTraits rgba8{8, 8, 8, 8, 24};
const EglConfigTraits rgb8{8, 8, 8, 0, 24};
const EglConfigTraits rgb10{10, 10, 10, 0, 24};

struct ConfigCase {
    const char* name;
    std::vector<EglConfigTraits> configs;
    int chosen;
};

void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

class EglConfigChoice : public testing::TestWithParam<ConfigCase> {};

TEST_P(EglConfigChoice, takesTheFirstOpaqueConfig)
{
    EXPECT_EQ(platform::wayland::chooseOpaqueConfig(GetParam().configs), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(Configs, EglConfigChoice,
                         testing::Values(ConfigCase{"alphaListedFirst", {rgba8, rgba8, rgb8}, 2},
                                         ConfigCase{"opaqueFirst", {rgb8, rgba8}, 0},
                                         ConfigCase{"deepColourOpaque", {rgba8, rgb10}, 1},
                                         // Marked opaque all the same, better than no window.
                                         ConfigCase{"onlyAlpha", {rgba8, rgba8}, 0},
                                         ConfigCase{"none", {}, -1}),
                         [](const testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

struct LimitCase {
    const char* name;
    int maximum;
    std::string line;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class SwapIntervalLimitation : public testing::TestWithParam<LimitCase> {};

TEST_P(SwapIntervalLimitation, saysWhatTheDisplayCannotDo)
{
    EXPECT_EQ(platform::wayland::swapIntervalLimitation(GetParam().maximum), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Maxima, SwapIntervalLimitation,
    testing::Values(
        // Mesa's Wayland EGL.
        LimitCase{"mesaCapsAtOne", 1,
                  "this display paces at most one frame per retrace (EGL_MAX_SWAP_INTERVAL 1): intervals above 1 "
                  "are shown at the rate of 1"},
        LimitCase{"capsAtFour", 4,
                  "this display waits at most 4 retraces per frame (EGL_MAX_SWAP_INTERVAL 4): intervals above 4 are "
                  "shown at the rate of 4"},
        // Down never asks for more than the largest int.
        LimitCase{"noCap", std::numeric_limits<int>::max(), ""}),
    [](const testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

} // namespace
