// The real program on a screen that changes size, as a mode change does: an
// Xephyr whose screen follows its window on a private Xvfb. The borderless
// window must keep covering the whole screen, and the picture must follow it.

// Before any X11 header: Xlib defines Bool, None and Status as macros.
#include <gtest/gtest.h>

#include "ProgramUnderTest.h"

#include <Process.h>
#include <ScreenCover.h>
#include <TestTime.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using testsupport::deadline;
using testsupport::ScreenSize;

TEST(ScreenChange, TheWindowKeepsCoveringTheScreenAndThePictureFollows)
{
    testsupport::ResizeableServer server(320, 240);
    testsupport::XClient client(server.displayName());
    testsupport::Process program({{e2e::programPath}, {{"DISPLAY", server.displayName()}}, {}});
    const unsigned long window = client.waitForWindow("swapmeter", deadline(10s));
    ASSERT_NE(window, 0u) << program.stderrText();
    ASSERT_TRUE(program.waitForStderr(e2e::unpacedLine, deadline(10s))) << program.stderrText();
    const auto expectFollows = [&](const ScreenSize& size) {
        const testsupport::ScreenSeen seen = testsupport::waitUntilFollowed(client, window, size, deadline(10s));
        EXPECT_TRUE(testsupport::followsScreen(seen, size)) << seen.describe();
    };
    expectFollows({320, 240});

    // Larger, smaller than at the start, then larger again with another aspect.
    for (const ScreenSize size : {ScreenSize{480, 360}, ScreenSize{200, 150}, ScreenSize{640, 400}}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        server.resizeScreen(size.width, size.height);
        expectFollows(size);
        ASSERT_TRUE(program.running()) << program.stderrText();
    }

    client.tapKey(XK_Escape);
    const auto status = program.waitFor(deadline(2s));
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << program.stderrText();
    EXPECT_EQ(program.stderrText(), e2e::unpacedLine);
}

} // namespace
