// Which monitor the window covers among those the X server lists: the primary,
// else the one at the screen's origin, else the first; never one of no size.
// And whether a list is up to date with the screen's size: it reaches its edges.

#include "MonitorChoice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::x11::Monitor;

const Monitor left{{0, 0, 1280, 1024}, false};
const Monitor right{{1280, 0, 1024, 768}, false};
const Monitor rightPrimary{{1280, 0, 1024, 768}, true};
const Monitor leftPrimary{{0, 0, 1280, 1024}, true};
const Monitor below{{0, 1024, 1280, 1024}, false};
const Monitor noSize{{0, 0, 0, 0}, false};
const Monitor noSizePrimary{{0, 0, 0, 768}, true};

struct MonitorCase {
    const char* name;
    std::vector<Monitor> monitors;
    int chosen;
};

void PrintTo(const MonitorCase& c, std::ostream* out) { *out << c.name; }

const MonitorCase monitorCases[] = {
    {"primaryOnTheRight", {left, rightPrimary}, 1},
    {"primaryListedFirst", {rightPrimary, left}, 0},
    {"primaryAtTheOrigin", {right, leftPrimary}, 1},
    {"noPrimaryTheOneAtTheOrigin", {right, left}, 1},
    {"noPrimaryNoneAtTheOriginTheFirst", {right, below}, 0},
    {"oneMonitor", {left}, 0},
    {"aPrimaryOfNoSizeIsSkipped", {noSizePrimary, right, left}, 2},
    {"noSizeAtTheOriginIsSkipped", {noSize, right}, 1},
    {"onlyNoSize", {noSize, noSizePrimary}, -1},
    {"none", {}, -1},
};

class MonitorChoice : public testing::TestWithParam<MonitorCase> {};

TEST_P(MonitorChoice, PicksThePrimaryElseTheOneAtTheOrigin)
{
    const MonitorCase& c = GetParam();
    EXPECT_EQ(platform::x11::choosePrimaryMonitor(c.monitors), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(Monitors, MonitorChoice, testing::ValuesIn(monitorCases),
                         testing::PrintToStringParamName());

struct EdgesCase {
    const char* name;
    std::vector<Monitor> monitors;
    bool reach;
};

void PrintTo(const EdgesCase& c, std::ostream* out) { *out << c.name; }

const platform::x11::Area twoSideBySide{0, 0, 2304, 1024};

const EdgesCase edgesCases[] = {
    {"twoSideBySide", {left, rightPrimary}, true},
    // A smaller monitor beside a taller one leaves a corner uncovered, not an edge.
    {"listedTheOtherWay", {right, left}, true},
    {"oneOfTwoOff", {left, noSizePrimary}, false},
    {"oneOfTwoMissing", {left}, false},
    {"largerThanTheScreen", {left, right, below}, false},
    {"startsRightOfTheOrigin", {right}, false},
    {"none", {}, false},
};

class ScreenEdges : public testing::TestWithParam<EdgesCase> {};

TEST_P(ScreenEdges, AreReachedByAnUpToDateLayout)
{
    const EdgesCase& c = GetParam();
    EXPECT_EQ(platform::x11::reachScreenEdges(c.monitors, twoSideBySide), c.reach);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ScreenEdges, testing::ValuesIn(edgesCases),
                         testing::PrintToStringParamName());

} // namespace
