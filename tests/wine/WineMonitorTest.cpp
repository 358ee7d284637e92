// swapmeter.exe under wine on an X server with two monitors (Xorg's dummy
// driver, as root): its window covers the primary monitor, and the new one
// when another monitor of the same size becomes primary or the primary moves.
// Wine keeps the primary at 0,0 as Windows does, so what it reports of the
// primary's rectangle does not change then; only the desktop's origin moves.

// Before any X11 header: Xlib defines Bool, None and Status as macros.
#include <gtest/gtest.h>

#include "WineProgram.h"

#include <CentredLine.h>
#include <TestTime.h>
#include <XorgDummyServer.h>

#include <X11/Xlib.h>

#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::OutputSetup;
using testsupport::Rectangle;
using Layout = std::vector<OutputSetup>;

struct Step {
    const char* what;
    Layout layout;
    Rectangle covered;
};

TEST(WineMonitors, TheWindowFollowsThePrimaryToAMonitorOfTheSameSize)
{
    const std::string unavailable = testsupport::XorgDummyServer::unavailableReason();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    const Step steps[] = {
        {"two monitors of one size, the right one primary",
         {{"DUMMY0", 1024, 768, 0, 0, false}, {"DUMMY1", 1024, 768, 1024, 0, true}},
         {1024, 0, 1024, 768}},
        {"the left one made primary",
         {{"DUMMY0", 1024, 768, 0, 0, true}, {"DUMMY1", 1024, 768, 1024, 0, false}},
         {0, 0, 1024, 768}},
        {"the right one primary again, in another mode",
         {{"DUMMY0", 1024, 768, 0, 0, false}, {"DUMMY1", 800, 600, 1024, 0, true}},
         {1024, 0, 800, 600}},
        {"the primary moved to the left of the other, its size kept",
         {{"DUMMY0", 1024, 768, 800, 0, false}, {"DUMMY1", 800, 600, 0, 0, true}},
         {0, 0, 800, 600}},
    };
    winetest::WineRunOptions options;
    options.monitors = steps[0].layout;
    std::unique_ptr<winetest::WineProgram> run;
    try {
        run = std::make_unique<winetest::WineProgram>("monitors", options);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "Xorg with the dummy driver did not start: " << e.what();
    }
    run->start();
    if (HasFatalFailure())
        return;
    testsupport::XClient& client = run->client();

    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(step.what);
        if (i > 0)
            run->setMonitors(step.layout);
        const auto rectangle = client.waitForRectangle(run->window(), step.covered, testsupport::deadline(10s));
        ASSERT_TRUE(rectangle) << "the window is gone: " << run->process().stderrText();
        ASSERT_EQ(*rectangle, step.covered) << "the window does not cover the primary monitor";
        // Drawn there, at the monitor's size: the line centred in it.
        const auto misplaced = e2e::waitForCentredLine(client, step.covered, testsupport::deadline(10s));
        EXPECT_FALSE(misplaced) << "the picture is not centred on the primary monitor: " << *misplaced;
    }

    const Rectangle& last = std::end(steps)[-1].covered;
    client.movePointer(last.x + last.width / 2, last.y + last.height / 2);
    XSetInputFocus(client.display(), run->window(), RevertToPointerRoot, CurrentTime);
    const auto status = run->quitWithEscape();
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << run->process().stderrText();
    EXPECT_EQ(run->process().stderrText(), "");
}

} // namespace
