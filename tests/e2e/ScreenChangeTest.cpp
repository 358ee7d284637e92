// The real program on a screen that changes size, as a mode change does: an
// Xephyr whose screen follows its window on a private Xvfb. The borderless
// window must keep covering the whole screen, and the picture must follow it.

// Before any X11 header: Xlib defines Bool, None and Status as macros.
#include <gtest/gtest.h>

#include "ProgramUnderTest.h"

#include <Process.h>
#include <TestTime.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::deadline;

struct Size {
    int width, height;
};

struct Seen {
    Size screen{0, 0};
    Size window{0, 0};
    int litTop = -1, litBottom = -1; // rows of the line, -1: nothing lit
    std::string describe() const
    {
        std::ostringstream out;
        out << "screen " << screen.width << "x" << screen.height << ", window " << window.width << "x"
            << window.height << ", line rows " << litTop << ".." << litBottom;
        return out.str();
    }
};

Seen look(testsupport::XClient& client, unsigned long window)
{
    Seen seen;
    Display* display = client.display();
    XWindowAttributes root;
    XGetWindowAttributes(display, DefaultRootWindow(display), &root);
    seen.screen = {root.width, root.height};
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes))
        seen.window = {attributes.width, attributes.height};
    const testsupport::Image shot = client.screenshot();
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.at(x, y) != 0) {
                seen.litTop = seen.litTop < 0 ? y : seen.litTop;
                seen.litBottom = y;
                break;
            }
    return seen;
}

// The window is the screen's size, and the line (z from -1 to 1 about the
// view's middle) is centred on the screen's middle row: a viewport left at an
// earlier size would put it elsewhere.
bool followsScreen(const Seen& seen, const Size& size)
{
    const double middle = (size.height - 1) / 2.0;
    return seen.screen.width == size.width && seen.screen.height == size.height &&
           seen.window.width == size.width && seen.window.height == size.height && seen.litTop >= 0 &&
           std::abs((seen.litTop + seen.litBottom) / 2.0 - middle) <= 2.0;
}

TEST(ScreenChange, TheWindowKeepsCoveringTheScreenAndThePictureFollows)
{
    testsupport::ResizeableServer server(320, 240);
    testsupport::XClient client(server.displayName());
    testsupport::Process program({{e2e::programPath}, {{"DISPLAY", server.displayName()}}, {}});
    const unsigned long window = client.waitForWindow("swapmeter", deadline(10s));
    ASSERT_NE(window, 0u) << program.stderrText();
    ASSERT_TRUE(program.waitForStderr(e2e::unpacedLine, deadline(10s))) << program.stderrText();
    const auto expectFollows = [&](const Size& size) {
        const auto until = std::chrono::steady_clock::now() + deadline(10s);
        Seen seen = look(client, window);
        while (!followsScreen(seen, size) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(20ms);
            seen = look(client, window);
        }
        EXPECT_TRUE(followsScreen(seen, size)) << seen.describe();
    };
    expectFollows({320, 240});

    // Larger, smaller than at the start, then larger again with another aspect.
    for (const Size size : {Size{480, 360}, Size{200, 150}, Size{640, 400}}) {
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
