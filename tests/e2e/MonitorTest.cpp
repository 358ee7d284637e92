// The real program on an X server with several monitors (Xorg's dummy driver):
// its window covers the primary monitor, and covers the new one when the
// primary moves, changes mode, goes off or is handed to another output, with
// and without a window manager; the picture is centred in it.

// Before any X11 header: Xlib defines Bool, None and Status as macros.
#include <gtest/gtest.h>

#include "CentredLine.h"
#include "ProgramUnderTest.h"

#include <Openbox.h>
#include <Process.h>
#include <TestTime.h>
#include <XClient.h>
#include <XorgDummyServer.h>

#include <X11/keysym.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::deadline;
using testsupport::OutputSetup;
using testsupport::Process;
using testsupport::Rectangle;
using testsupport::XClient;
using testsupport::XorgDummyServer;
using Layout = std::vector<OutputSetup>;

std::string describe(const Rectangle& r)
{
    std::ostringstream out;
    out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
    return out.str();
}

struct Step {
    const char* what;
    Layout layout;
    Rectangle covered; // the monitor the window must cover
};

struct MonitorCase {
    const char* name;
    std::vector<Step> steps; // the first is the layout the program starts on
};

void PrintTo(const MonitorCase& c, std::ostream* out)
{
    *out << c.name;
}

// Two monitors side by side, the primary on the right and of another size.
const Layout primaryOnTheRight = {{"DUMMY0", 1280, 1024, 0, 0, false}, {"DUMMY1", 1024, 768, 1280, 0, true}};
const Rectangle rightMonitor{1280, 0, 1024, 768};
const Rectangle leftMonitor{0, 0, 1280, 1024};

const MonitorCase monitorCases[] = {
    {"primaryOnTheRight", {{"two monitors, the right one primary", primaryOnTheRight, rightMonitor}}},
    {"primarySwitchedAtRunTime",
     {{"the right one primary", primaryOnTheRight, rightMonitor},
      {"the left one made primary",
       {{"DUMMY0", 1280, 1024, 0, 0, true}, {"DUMMY1", 1024, 768, 1280, 0, false}},
       leftMonitor},
      {"the right one primary again, in another mode",
       {{"DUMMY0", 1280, 1024, 0, 0, false}, {"DUMMY1", 800, 600, 1280, 0, true}},
       {1280, 0, 800, 600}},
      {"the primary moved to the left of the other",
       {{"DUMMY0", 1280, 1024, 800, 0, false}, {"DUMMY1", 800, 600, 0, 0, true}},
       {0, 0, 800, 600}}}},
    {"primaryTurnedOff",
     {{"the right one primary", primaryOnTheRight, rightMonitor},
      {"the primary turned off: the one left is not marked primary",
       {{"DUMMY0", 1280, 1024, 0, 0, false}, {"DUMMY1", 0, 0, 0, 0, true}},
       leftMonitor},
      {"the primary back on", primaryOnTheRight, rightMonitor}}},
    // The screen is the monitor: the window follows a mode change as it follows the screen.
    {"oneMonitorOnly",
     {{"one monitor", {{"DUMMY0", 1024, 768, 0, 0, true}}, {0, 0, 1024, 768}},
      {"its mode changed", {{"DUMMY0", 1280, 1024, 0, 0, true}}, leftMonitor}}},
    // Without a primary, the monitor at the screen's origin, though listed second.
    {"noPrimaryMarked",
     {{"two monitors, neither primary",
       {{"DUMMY0", 1280, 1024, 1024, 0, false}, {"DUMMY1", 1024, 768, 0, 0, false}},
       {0, 0, 1024, 768}}}},
};

using MonitorParam = std::tuple<MonitorCase, bool>; // the case, and whether openbox manages the window

// Found by argument-dependent lookup before GoogleTest's own printer for tuples.
void PrintTo(const MonitorParam& p, std::ostream* out)
{
    PrintTo(std::get<0>(p), out);
    *out << (std::get<1>(p) ? "UnderOpenbox" : "");
}

class MonitorTest : public testing::TestWithParam<MonitorParam> {
protected:
    // The window covers `monitor`, and once it does, the picture is centred in it.
    void expectCovers(const Rectangle& monitor)
    {
        const auto rectangle = client->waitForRectangle(window, monitor, deadline(10s));
        ASSERT_TRUE(rectangle) << "the window is gone: " << program->stderrText();
        ASSERT_EQ(describe(*rectangle), describe(monitor)) << "the window does not cover the primary monitor";

        const auto misplaced = e2e::waitForCentredLine(*client, monitor, deadline(10s));
        EXPECT_FALSE(misplaced) << "the picture is not centred in the window: " << *misplaced;
    }

    const std::string skipReason = XorgDummyServer::unavailableReason();
    std::unique_ptr<XorgDummyServer> server;
    std::unique_ptr<XClient> client;
    std::unique_ptr<Openbox> openbox;
    std::unique_ptr<Process> program;
    unsigned long window = 0;
};

TEST_P(MonitorTest, WindowCoversThePrimaryMonitorAndThePictureIsCentredInIt)
{
    if (!skipReason.empty())
        GTEST_SKIP() << skipReason;
    const MonitorCase& c = std::get<0>(GetParam());
    try {
        server = std::make_unique<XorgDummyServer>();
    } catch (const std::exception& e) {
        GTEST_SKIP() << "Xorg with the dummy driver did not start: " << e.what();
    }
    server->setLayout(c.steps.front().layout);
    client = std::make_unique<XClient>(server->displayName());
    if (std::get<1>(GetParam())) {
        openbox = std::make_unique<Openbox>(server->displayName());
        ASSERT_TRUE(openbox->waitUntilRunning(client->display(), deadline(10s))) << openbox->process().stderrText();
    }
    // Paced by the simulated display, so that frames cost the busy machine little.
    program = std::make_unique<Process>(testsupport::ProcessOptions{
        {e2e::programPath},
        {{"DISPLAY", server->displayName()}, {"LD_PRELOAD", e2e::simDisplayPreload()}, {"SWAPMETER_SIM_HZ", "60"}},
        {}});
    window = client->waitForWindow("swapmeter", deadline(10s));
    ASSERT_NE(window, 0u) << program->stderrText();

    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        SCOPED_TRACE(step.what);
        if (i > 0)
            server->setLayout(step.layout);
        expectCovers(step.covered);
        if (HasFatalFailure())
            return;
    }

    const Rectangle& last = c.steps.back().covered;
    client->movePointer(last.x + last.width / 2, last.y + last.height / 2);
    client->tapKey(XK_Escape);
    const auto status = program->waitFor(deadline(5s));
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << program->stderrText();
    EXPECT_EQ(program->stderrText(), "");
}

INSTANTIATE_TEST_SUITE_P(Layouts, MonitorTest,
                         testing::Combine(testing::ValuesIn(monitorCases), testing::Values(false, true)),
                         testing::PrintToStringParamName());

} // namespace
