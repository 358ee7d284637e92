// Whether a current context can draw the scene, from its renderer's strings:
// an indirect GLX context or a driver without a device reports no version.

#include "ContextCheck.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct ContextCase {
    const char* name;
    const char* version;
    const char* renderer;
    std::string cannotDraw;
};

void PrintTo(const ContextCase& c, std::ostream* out) { *out << c.name; }

class ContextCheck : public testing::TestWithParam<ContextCase> {};

TEST_P(ContextCheck, SaysWhyTheContextCannotDraw)
{
    EXPECT_EQ(platform::contextCannotDraw(GetParam().version, GetParam().renderer), GetParam().cannotDraw);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, ContextCheck,
    testing::Values(
        ContextCase{"llvmpipe", "4.5 (Compatibility Profile) Mesa 22.3.6", "llvmpipe (LLVM 15.0.6, 256 bits)", ""},
        ContextCase{"zink", "4.6 (Compatibility Profile) Mesa 22.3.6", "zink (llvmpipe (LLVM 15.0.6, 256 bits))", ""},
        ContextCase{"lowestThatDraws", "1.1", "GDI Generic", ""},
        // Indirect GLX on a server with +iglx: both strings empty.
        ContextCase{"indirect", "", "", "its renderer (which has no name) reports no GL version"},
        ContextCase{"nullStrings", nullptr, nullptr, "its renderer (which has no name) reports no GL version"},
        ContextCase{"versionOnlyMissing", "", "softpipe", "its renderer 'softpipe' reports no GL version"},
        ContextCase{"tooOld", "1.0 Mesa", "old", "its renderer 'old' offers OpenGL 1.0 and the scene needs 1.1"},
        ContextCase{"notAVersion", "Mesa", "odd", "its renderer 'odd' reports a GL version that is not one ('Mesa')"}),
    testing::PrintToStringParamName());

} // namespace
