// Which GLX swap-control extensions the program would use, from the display's
// extension string alone: the preferred one first, whole names only.

#include "SwapControlChoice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct ChoiceCase {
    const char* name;
    const char* extensions;
    // The extensions offeredSwapControls lists, in its order, space-separated.
    const char* offered;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

const ChoiceCase choiceCases[] = {
    {"extOnly", "GLX_ARB_create_context GLX_EXT_swap_control GLX_OML_swap_method", "GLX_EXT_swap_control"},
    {"mesaOnly", "GLX_MESA_swap_control", "GLX_MESA_swap_control"},
    {"sgiOnly", "GLX_ARB_multisample GLX_SGI_swap_control", "GLX_SGI_swap_control"},
    {"none", "GLX_ARB_create_context GLX_OML_swap_method GLX_SGI_make_current_read", ""},
    {"emptyString", "", ""},
    {"nullString", nullptr, ""},
    // The order of the string does not change the preference.
    {"allThree", "GLX_SGI_swap_control GLX_MESA_swap_control GLX_EXT_swap_control",
     "GLX_EXT_swap_control GLX_MESA_swap_control GLX_SGI_swap_control"},
    {"mesaAndSgi", "GLX_SGI_swap_control GLX_MESA_swap_control", "GLX_MESA_swap_control GLX_SGI_swap_control"},
    // Names that only look alike: the tear extension needs EXT's own name beside it.
    {"tearWithoutExt", "GLX_EXT_swap_control_tear", ""},
    {"tearWithExt", "GLX_EXT_swap_control_tear GLX_EXT_swap_control", "GLX_EXT_swap_control"},
    {"tearWithMesa", "GLX_EXT_swap_control_tear GLX_MESA_swap_control", "GLX_MESA_swap_control"},
    {"prefixOfOffered", "GLX_EXT_swap_control_extended", ""},
    {"offeredIsPrefix", "GLX_EXT_swap", ""},
    {"otherVendorSuffix", "XGLX_MESA_swap_control GLX_SGIX_swap_control", ""},
    {"windowsName", "WGL_EXT_swap_control", ""},
};

std::string offeredNames(const char* extensions)
{
    std::string names;
    for (const platform::x11::GlxSwapControl& offered : platform::x11::offeredSwapControls(extensions))
        names += (names.empty() ? "" : " ") + std::string(offered.extension);
    return names;
}

class SwapControlChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(SwapControlChoice, OffersWholeNamesInOrderOfPreference)
{
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(offeredNames(c.extensions), c.offered);
}

INSTANTIATE_TEST_SUITE_P(Strings, SwapControlChoice, testing::ValuesIn(choiceCases),
                         testing::PrintToStringParamName());

} // namespace
