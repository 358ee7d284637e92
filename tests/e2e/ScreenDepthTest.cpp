// The real program on Xvfb screens of 16, 24 and 30 bits, and its window as a
// compositing manager sees it: a visual of the screen's own depth with no
// alpha to blend by, the request to be left unredirected, and the line drawn
// white.

// Before any X11 header: Xlib defines Bool, None and Status as macros.
#include <gtest/gtest.h>

#include "ProgramUnderTest.h"

#include <OverlayCorner.h>
#include <Process.h>
#include <TestTime.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <bitset>
#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::deadline;
using testsupport::Image;
using testsupport::Process;

struct DepthCase {
    const char* name;
    int depth;
};

void PrintTo(const DepthCase& c, std::ostream* out) { *out << c.name; }

class ScreenDepth : public testing::TestWithParam<DepthCase> {};

// GLX offers 32-bit ARGB visuals at every depth, and at RGBA8 only those on a
// 16- or 30-bit screen.
TEST_P(ScreenDepth, WindowIsOpaqueAtTheScreensDepthAndAsksToBypassTheCompositor)
{
    const DepthCase& c = GetParam();
    testsupport::XvfbServer server(320, 240, {}, c.depth);
    testsupport::XClient client(server.displayName());
    Display* display = client.display();
    ASSERT_EQ(DefaultDepth(display, DefaultScreen(display)), c.depth);
    // Paced, so that it costs the machine little.
    Process program({{e2e::programPath},
                     {{"DISPLAY", server.displayName()},
                      {"LD_PRELOAD", e2e::simDisplayPreload()},
                      {"SWAPMETER_SIM_HZ", "60"}},
                     {}});
    const unsigned long window = client.waitForWindow("swapmeter", deadline(10s));
    ASSERT_NE(window, 0u) << program.stderrText();

    // Mapped last, after the properties: a window found by its name may not have them yet.
    XWindowAttributes attributes;
    const auto mappedBy = std::chrono::steady_clock::now() + deadline(10s);
    while (XGetWindowAttributes(display, window, &attributes) && attributes.map_state != IsViewable &&
           std::chrono::steady_clock::now() < mappedBy)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(attributes.map_state, IsViewable) << "the window is not shown";
    EXPECT_EQ(attributes.depth, c.depth);
    const Visual* visual = attributes.visual;
    EXPECT_EQ(visual->c_class, TrueColor);
    const std::bitset<64> colourBits(visual->red_mask | visual->green_mask | visual->blue_mask);
    EXPECT_EQ(colourBits.count(), static_cast<std::size_t>(c.depth)) << "bits of the window's pixels are not colour";

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_BYPASS_COMPOSITOR", False), 0, 1,
                                 False, AnyPropertyType, &type, &format, &count, &after, &data),
              Success);
    EXPECT_EQ(type, XA_CARDINAL);
    EXPECT_EQ(format, 32);
    ASSERT_EQ(count, 1u) << "no _NET_WM_BYPASS_COMPOSITOR on the borderless window";
    EXPECT_EQ(*reinterpret_cast<const long*>(data), 1);
    XFree(data);

    Image shot;
    testsupport::LineColumns line;
    const auto until = std::chrono::steady_clock::now() + deadline(10s);
    for (;;) {
        shot = client.screenshot();
        line = testsupport::lineColumnsInMiddleRow(shot);
        if (line.left <= line.right || std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_LE(line.left, line.right) << "no line in the middle row";
    EXPECT_LE(line.right - line.left, shot.width / 8) << "more than a line lit";
    EXPECT_TRUE(testsupport::lineIsWhite(shot, line)) << "the line is not white";

    client.movePointer(160, 120);
    client.tapKey(XK_Escape);
    const auto status = program.waitFor(deadline(5s));
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << program.stderrText();
    EXPECT_EQ(program.stderrText(), "");
    EXPECT_EQ(program.stdoutText(), "");
}

INSTANTIATE_TEST_SUITE_P(Depths, ScreenDepth,
                         testing::Values(DepthCase{"depth16", 16}, DepthCase{"depth24", 24}, DepthCase{"depth30", 30}),
                         testing::PrintToStringParamName());

} // namespace
