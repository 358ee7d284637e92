// Where the primary monitor is, read from a server with several monitors
// (Xorg's dummy driver) the way each RandR version allows: its monitor list
// (1.5) and its CRTCs (1.3) must agree, and without either the window gets the
// whole screen.

// Before any X11 header: Xlib defines Bool, None and Status as macros.
#include <gtest/gtest.h>

#include "PrimaryMonitor.h"

#include <XorgDummyServer.h>

#include <X11/Xlib.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace platform::x11 {
// How failures show an area.
void PrintTo(const Area& a, std::ostream* out)
{
    *out << a.width << "x" << a.height << "+" << a.x << "+" << a.y;
}
} // namespace platform::x11

namespace {

using platform::x11::Area;
using platform::x11::RandrVersion;
using testsupport::OutputSetup;

struct LayoutCase {
    const char* name;
    std::vector<OutputSetup> layout;
    Area primary;
    int xineramaIndex; // in the monitor list, which the server begins with the primary
    int monitorCount;  // in that list
    Area screen;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

const LayoutCase layoutCases[] = {
    {"primaryOnTheRight",
     {{"DUMMY0", 1280, 1024, 0, 0, false}, {"DUMMY1", 1024, 768, 1280, 0, true}},
     {1280, 0, 1024, 768},
     0,
     2,
     {0, 0, 2304, 1024}},
    {"noPrimaryTheOneAtTheOrigin",
     {{"DUMMY0", 1280, 1024, 1024, 0, false}, {"DUMMY1", 1024, 768, 0, 0, false}},
     {0, 0, 1024, 768},
     1,
     2,
     {0, 0, 2304, 1024}},
    {"primaryOffTheOtherOne",
     {{"DUMMY0", 1280, 1024, 0, 0, false}, {"DUMMY1", 0, 0, 0, 0, true}},
     {0, 0, 1280, 1024},
     0,
     1,
     {0, 0, 1280, 1024}},
};

class PrimaryMonitor : public testing::TestWithParam<LayoutCase> {
protected:
    static void SetUpTestSuite()
    {
        if (!testsupport::XorgDummyServer::unavailableReason().empty())
            return;
        try {
            server = std::make_unique<testsupport::XorgDummyServer>();
        } catch (const std::exception& e) {
            startFailure = e.what();
        }
    }
    static void TearDownTestSuite() { server.reset(); }

    static std::unique_ptr<testsupport::XorgDummyServer> server;
    static std::string startFailure;
};

std::unique_ptr<testsupport::XorgDummyServer> PrimaryMonitor::server;
std::string PrimaryMonitor::startFailure;

TEST_P(PrimaryMonitor, EachRandrVersionFindsTheSameMonitor)
{
    if (const std::string reason = testsupport::XorgDummyServer::unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    if (!server)
        GTEST_SKIP() << "Xorg with the dummy driver did not start: " << startFailure;
    const LayoutCase& c = GetParam();
    server->setLayout(c.layout);
    // Opened after the change: Xlib's idea of the screen's size is the new one.
    std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(server->displayName().c_str()),
                                                              XCloseDisplay);
    ASSERT_TRUE(display);
    const RandrVersion served = platform::x11::queryRandrVersion(display.get());
    ASSERT_TRUE(served.atLeast(1, 5)) << served.major << "." << served.minor;

    struct Expected {
        RandrVersion randr;
        Area area;
        int xineramaIndex;
        int monitorCount;
    };
    for (const Expected& e :
         {Expected{served, c.primary, c.xineramaIndex, c.monitorCount}, Expected{{1, 3}, c.primary, -1, 0},
          Expected{{1, 1}, c.screen, -1, 0}, Expected{{0, 0}, c.screen, -1, 0}}) {
        SCOPED_TRACE(testing::Message() << "RandR " << e.randr.major << "." << e.randr.minor);
        const auto placement =
            platform::x11::placeOnPrimaryMonitor(display.get(), DefaultScreen(display.get()), e.randr);
        EXPECT_EQ(placement.area, e.area);
        EXPECT_EQ(placement.xineramaIndex, e.xineramaIndex);
        EXPECT_EQ(placement.monitorCount, e.monitorCount);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PrimaryMonitor, testing::ValuesIn(layoutCases),
                         testing::PrintToStringParamName());

} // namespace
