// Mesa's loader lines folded into one cause: the driver that could not be
// loaded and why, as Mesa 22 writes them when the driver is missing, bogus or
// has no device.

#include "MesaDriver.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Hands lists of loader output lines to driverLoadFailure and compares the whole returned sentence
// with the expected one. Each row of the value list at the end is one LoaderCase, which the single
// parameterized test reads through GetParam. The rows share no state, so their order doesn't
// matter.
struct LoaderCase {
    const char* name;
    std::vector<std::string> lines;
    // Empty when the lines hold no driver failure. Otherwise the "libGL error: " prefix is gone
    // and a repeated driver is named once: iris, swrast, swrast gives 'iris' or 'swrast'.
    std::string failure;
};

// PrintToStringParamName builds the test's name from this output, so each case name must be unique
// and hold only letters, digits and underscores.
void PrintTo(const LoaderCase& c, std::ostream* out) { *out << c.name; }

class DriverLoadFailure : public testing::TestWithParam<LoaderCase> {};

TEST_P(DriverLoadFailure, NamesTheDriverAndWhy)
{
    // The second argument lands verbatim after the driver names, so it brings its own leading
    // space. With no driver named it directly follows "the OpenGL driver".
    EXPECT_EQ(platform::posix::driverLoadFailure(GetParam().lines, " for X display ':1'"), GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DriverLoadFailure,
    testing::Values(
        LoaderCase{"missing",
                   {"libGL error: MESA-LOADER: failed to open swrast: /nonexistent/swrast_dri.so: cannot open shared "
                    "object file: No such file or directory (search paths /nonexistent, suffix _dri)",
                    "libGL error: failed to load driver: swrast"},
                   "cannot load the OpenGL driver 'swrast' for X display ':1': MESA-LOADER: failed to open swrast: "
                   "/nonexistent/swrast_dri.so: cannot open shared object file: No such file or directory (search "
                   "paths /nonexistent, suffix _dri)"},
        LoaderCase{"noDevice",
                   {"libGL error: glx: failed to create drisw screen", "libGL error: failed to load driver: zink"},
                   "cannot load the OpenGL driver 'zink' for X display ':1': glx: failed to create drisw screen"},
        LoaderCase{"twoTried",
                   {"libGL error: failed to load driver: iris", "libGL error: failed to load driver: swrast",
                    "libGL error: failed to load driver: swrast"},
                   "cannot load the OpenGL driver 'iris' or 'swrast' for X display ':1'"},
        // Mesa 25: no prefix, no "failed to load driver" line.
        LoaderCase{"mesa25NoDriverScreen",
                   {"glx: failed to create drisw screen"},
                   "cannot load the OpenGL driver for X display ':1': glx: failed to create drisw screen"},
        LoaderCase{"mesa25NoDevice",
                   {"DRI3 not available"},
                   "cannot load the OpenGL driver for X display ':1': DRI3 not available"},
        // Other lines are none of this cause's.
        LoaderCase{"otherLinesOnly",
                   {"ATTENTION: default value of option vblank_mode overridden by environment.",
                    "Fontconfig error: something"},
                   ""},
        LoaderCase{"nothing", {}, ""}),
    testing::PrintToStringParamName());

} // namespace
