// The extension-string check that decides whether swap control is offered, on
// both window systems: a name counts only as a whole word of the list.

#include "ExtensionList.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct ListCase {
    const char* name;
    const char* extensions;
    const char* wanted;
    bool offered;
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

const ListCase listCases[] = {
    {"only", "GLX_EXT_swap_control", "GLX_EXT_swap_control", true},
    {"first", "WGL_EXT_swap_control WGL_ARB_pixel_format", "WGL_EXT_swap_control", true},
    {"middle", "A WGL_EXT_swap_control B", "WGL_EXT_swap_control", true},
    {"last", "WGL_ARB_extensions_string WGL_EXT_swap_control", "WGL_EXT_swap_control", true},
    {"trailingSpace", "WGL_ARB_pixel_format WGL_EXT_swap_control ", "WGL_EXT_swap_control", true},
    // A longer name that starts with the one wanted is another extension.
    {"longerName", "WGL_EXT_swap_control_tear", "WGL_EXT_swap_control", false},
    {"longerNameThenName", "WGL_EXT_swap_control_tear WGL_EXT_swap_control", "WGL_EXT_swap_control", true},
    {"suffixOfAnother", "XWGL_EXT_swap_control", "WGL_EXT_swap_control", false},
    {"otherWindowSystem", "GLX_EXT_swap_control", "WGL_EXT_swap_control", false},
    {"empty", "", "WGL_EXT_swap_control", false},
    {"nullList", nullptr, "WGL_EXT_swap_control", false},
    {"emptyName", "WGL_EXT_swap_control", "", false},
};

class ExtensionList : public testing::TestWithParam<ListCase> {};

TEST_P(ExtensionList, OffersOnlyWholeNames)
{
    const ListCase& c = GetParam();
    EXPECT_EQ(platform::hasExtension(c.extensions, c.wanted), c.offered);
}

INSTANTIATE_TEST_SUITE_P(Lists, ExtensionList, testing::ValuesIn(listCases),
                         testing::PrintToStringParamName());

} // namespace
