// The real program on the X11 side of a Wayland session: weston 10's XWayland,
// whose window manager frames and places X windows as it likes unless they
// ask to be fullscreen. The window must cover weston's output exactly, and the
// output show the picture centred.

// Before any X11 header: Xlib defines Bool, None and Status as macros.
#include <gtest/gtest.h>

#include "CentredLine.h"
#include "CompositorWatch.h"
#include "ProgramUnderTest.h"

#include <Process.h>
#include <TestTime.h>
#include <WestonXwayland.h>
#include <XClient.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using testsupport::deadline;
using testsupport::Rectangle;

// The window weston's X11 backend shows its output in: the host's only one.
std::optional<Rectangle> outputOnHost(testsupport::XClient& host)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(host.display(), DefaultRootWindow(host.display()), &root, &parent, &children, &count);
    const Window output = count == 1 ? children[0] : 0;
    if (children)
        XFree(children);
    return output ? host.rectangle(output) : std::nullopt;
}

TEST(Xwayland, TheWindowCoversWestonsOutputExactly)
{
    const std::string missing = testsupport::WestonXwayland::unavailableReason();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    constexpr int width = 1280, height = 1024;
    testsupport::WestonXwayland weston(width, height);
    const e2e::CompositorWatch watch(weston);
    // The first client starts XWayland.
    testsupport::XClient client(weston.displayName());
    testsupport::Process program({{e2e::programPath},
                                  {{"DISPLAY", weston.displayName()},
                                   {"LD_PRELOAD", e2e::simDisplayPreload()},
                                   {"SWAPMETER_SIM_HZ", "60"}},
                                  {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"}});
    const unsigned long window = client.waitForWindow("swapmeter", deadline(10s));
    ASSERT_NE(window, 0u) << program.stderrText() << weston.process().stderrText();

    const auto rectangle = client.waitForRectangle(window, {0, 0, width, height}, deadline(10s));
    ASSERT_TRUE(rectangle) << "the window is gone: " << program.stderrText();
    EXPECT_EQ(rectangle->x, 0);
    EXPECT_EQ(rectangle->y, 0);
    EXPECT_EQ(rectangle->width, width);
    EXPECT_EQ(rectangle->height, height);

    // What the output shows, as weston draws it on the host, but for its
    // pointer at the top-left corner (see WestonXwayland).
    testsupport::XClient host(weston.hostDisplayName());
    const auto shown = outputOnHost(host);
    ASSERT_TRUE(shown) << "no output window on the host";
    const auto misplaced = e2e::waitForCentredLine(host, *shown, deadline(10s), 32);
    EXPECT_FALSE(misplaced) << "the picture is not centred on the output: " << *misplaced;

    client.tapKey(XK_Escape);
    const auto status = program.waitFor(deadline(5s));
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << program.stderrText();
    EXPECT_EQ(program.stderrText(), "");
}

} // namespace
