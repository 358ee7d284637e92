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

// Desktops of a window manager that gives each monitor its own (i3: the left
// monitor at 0,0 shows desktop 0 or 2, the right one at 1280,0 desktop 1),
// and of one whose desktops span the screen.
const std::vector<platform::x11::Point> perMonitor = {{0, 0}, {1280, 0}, {0, 0}};
const std::vector<platform::x11::Point> spanning = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
constexpr long everyDesktop = 0xFFFFFFFFL;

struct DesktopCase {
    const char* name;
    std::vector<platform::x11::Point> viewports;
    long windowDesktop, currentDesktop;
    platform::x11::Point corner;
    long chosen;
};

void PrintTo(const DesktopCase& c, std::ostream* out) { *out << c.name; }

const DesktopCase desktopCases[] = {
    {"toTheOtherMonitorsDesktop", perMonitor, 0, 0, {1280, 0}, 1},
    {"backToTheFirstOfItsDesktops", perMonitor, 1, 1, {0, 0}, 0},
    // Of two desktops on that monitor, the one shown.
    {"theCurrentOfTwoThere", perMonitor, 1, 2, {0, 0}, 2},
    {"alreadyOnADesktopThere", perMonitor, 2, 0, {0, 0}, -1},
    {"noDesktopOnThatMonitor", perMonitor, 0, 0, {640, 0}, -1},
    {"desktopsSpanningTheScreen", spanning, 1, 1, {0, 0}, -1},
    {"windowOnEveryDesktop", perMonitor, everyDesktop, 0, {1280, 0}, -1},
    {"windowDesktopUnknown", perMonitor, -1, 0, {1280, 0}, -1},
    {"noViewportsSaid", {}, 0, 0, {1280, 0}, -1},
};

class DesktopChoice : public testing::TestWithParam<DesktopCase> {};

TEST_P(DesktopChoice, MovesAWindowOntoTheMonitorOnlyWhereEachMonitorHasDesktops)
{
    const DesktopCase& c = GetParam();
    EXPECT_EQ(platform::x11::chooseDesktopOn(c.viewports, c.windowDesktop, c.currentDesktop, c.corner), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopChoice, testing::ValuesIn(desktopCases),
                         testing::PrintToStringParamName());

// The index a fullscreen request names, after requests the window manager
// honoured on another monitor than the one named.
struct FullscreenIndexCase {
    const char* name;
    int index, count, misplaced;
    int named;
};

void PrintTo(const FullscreenIndexCase& c, std::ostream* out) { *out << c.name; }

const FullscreenIndexCase fullscreenIndexCases[] = {
    {"theMonitorsOwnFirst", 1, 2, 0, 1},
    {"thenTheOtherOfTwo", 0, 2, 1, 1},
    {"eachNextAroundTheEnd", 2, 3, 2, 1},
    {"noneOnceEveryIndexWasTried", 0, 2, 2, -1},
    {"noneWhenTheIndexIsNotKnown", -1, 0, 0, -1},
    {"noneForAnIndexOutsideTheList", 2, 2, 0, -1},
};

class FullscreenIndexChoice : public testing::TestWithParam<FullscreenIndexCase> {};

TEST_P(FullscreenIndexChoice, NamesTheMonitorThenEachOtherIndexAfterAMisplacement)
{
    const FullscreenIndexCase& c = GetParam();
    EXPECT_EQ(platform::x11::chooseFullscreenIndex(c.index, c.count, c.misplaced), c.named);
}

INSTANTIATE_TEST_SUITE_P(Requests, FullscreenIndexChoice, testing::ValuesIn(fullscreenIndexCases),
                         testing::PrintToStringParamName());

// Where the window is moved before it asks for fullscreen over a monitor: never
// the monitor's exact rectangle, which pekwm takes for "fullscreen where it is".
struct ApproachCase {
    const char* name;
    platform::x11::Area monitor, moved;
};

void PrintTo(const ApproachCase& c, std::ostream* out) { *out << c.name; }

const ApproachCase approachCases[] = {
    {"aPixelShortAtTheOrigin", {0, 0, 800, 600}, {0, 0, 799, 599}},
    {"atTheMonitorsCorner", {800, 0, 640, 480}, {800, 0, 639, 479}},
    {"aboveAndLeftOfTheOrigin", {-1280, -1024, 1280, 1024}, {-1280, -1024, 1279, 1023}},
    // The server refuses a window of no size.
    {"aPixelWideStaysAPixelWide", {0, 0, 1, 600}, {0, 0, 1, 599}},
    {"aPixelStaysAPixel", {5, 5, 1, 1}, {5, 5, 1, 1}},
};

class ApproachChoice : public testing::TestWithParam<ApproachCase> {};

TEST_P(ApproachChoice, IsAPixelShortOfTheMonitorAtItsCorner)
{
    const ApproachCase& c = GetParam();
    const platform::x11::Area moved = platform::x11::approachFullscreen(c.monitor);
    EXPECT_TRUE(moved == c.moved) << moved.width << "x" << moved.height << "+" << moved.x << "+" << moved.y;
}

INSTANTIATE_TEST_SUITE_P(Moves, ApproachChoice, testing::ValuesIn(approachCases), testing::PrintToStringParamName());

// Where a window manager put a window made fullscreen for one monitor of two:
// 800x600 at the origin, 640x480 beside it.
struct FitCase {
    const char* name;
    platform::x11::Area window, monitor;
    platform::x11::FullscreenFit fit;
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

using Fit = platform::x11::FullscreenFit;
const FitCase fitCases[] = {
    {"theMonitorExactly", {800, 0, 640, 480}, {800, 0, 640, 480}, Fit::Exact},
    {"theWholeScreenOverTheRightMonitor", {0, 0, 1440, 600}, {800, 0, 640, 480}, Fit::Beyond},
    {"theWholeScreenOverTheLeftMonitor", {0, 0, 1440, 600}, {0, 0, 800, 600}, Fit::Beyond},
    {"onePixelMoreOnOneSide", {800, 0, 641, 480}, {800, 0, 640, 480}, Fit::Beyond},
    // The right monitor grown to 800x600, the window at its size from before.
    {"theMonitorsOldSize", {800, 0, 640, 480}, {800, 0, 800, 600}, Fit::Within},
    {"insideABorder", {801, 1, 638, 478}, {800, 0, 640, 480}, Fit::Within},
    {"theOtherMonitor", {0, 0, 800, 600}, {800, 0, 640, 480}, Fit::Elsewhere},
    {"theMonitorsSizeShifted", {799, 0, 640, 480}, {800, 0, 640, 480}, Fit::Elsewhere},
    {"overlappingWithoutHoldingIt", {400, 0, 800, 600}, {800, 0, 640, 480}, Fit::Elsewhere},
    {"aWindowOfNoSize", {800, 0, 0, 0}, {800, 0, 640, 480}, Fit::Elsewhere},
    {"aMonitorOfNoSize", {0, 0, 1440, 600}, {800, 0, 0, 0}, Fit::Elsewhere},
};

class FitChoice : public testing::TestWithParam<FitCase> {};

TEST_P(FitChoice, TellsHowAFullscreenWindowLiesOverItsMonitor)
{
    const FitCase& c = GetParam();
    EXPECT_EQ(platform::x11::fitFullscreen(c.window, c.monitor), c.fit);
}

INSTANTIATE_TEST_SUITE_P(Fullscreens, FitChoice, testing::ValuesIn(fitCases), testing::PrintToStringParamName());

} // namespace
