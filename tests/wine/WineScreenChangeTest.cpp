// swapmeter.exe under wine on a screen that changes size outside wine: an
// Xephyr on a private Xvfb, changed through RandR as `xrandr -s` does, and by
// resizing its window. Wine reports the new size but sends no WM_DISPLAYCHANGE
// for it; the window must follow anyway, and the picture with it.

#include "WineProgram.h"

#include <gtest/gtest.h>

#include <ScreenCover.h>
#include <TestTime.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

using namespace std::chrono_literals;
using testsupport::ScreenSize;
using winetest::WineProgram;
using winetest::WineRunOptions;

// As `xrandr -s WxH`: one of the sizes the server lists.
bool setScreenSize(Display* display, const ScreenSize& size)
{
    const Window root = DefaultRootWindow(display);
    XRRScreenConfiguration* config = XRRGetScreenInfo(display, root);
    if (!config)
        return false;
    int count = 0;
    XRRScreenSize* sizes = XRRConfigSizes(config, &count);
    int index = -1;
    for (int i = 0; i < count; ++i)
        if (sizes[i].width == size.width && sizes[i].height == size.height)
            index = i;
    Rotation rotation = RR_Rotate_0;
    XRRConfigCurrentConfiguration(config, &rotation);
    const Status status =
        index >= 0 ? XRRSetScreenConfig(display, config, root, index, rotation, CurrentTime) : RRSetConfigFailed;
    XRRFreeScreenConfigInfo(config);
    return status == RRSetConfigSuccess;
}

TEST(WineScreenChange, TheWindowFollowsAScreenChangedOutsideWine)
{
    WineRunOptions options{640, 480, 0.0, false};
    options.resizeable = true;
    WineProgram run("screen-change", options);
    run.start();
    if (HasFatalFailure())
        return;
    testsupport::XClient& client = run.client();
    Display* display = client.display();
    const auto expectFollows = [&](const ScreenSize& size) {
        const auto seen = testsupport::waitUntilFollowed(client, run.window(), size, testsupport::deadline(10s));
        EXPECT_TRUE(testsupport::followsScreen(seen, size)) << seen.describe();
    };
    expectFollows({640, 480});

    struct Change {
        const char* what;
        ScreenSize size;
        std::function<void()> make;
    };
    const auto throughRandR = [&](ScreenSize size) { return [&, size] { ASSERT_TRUE(setScreenSize(display, size)); }; };
    // Wine learns of a size through RandR's notifications, which Xephyr sends
    // for its window's new size once a client asks for the screen's resources,
    // as any xrandr command does.
    const auto throughXephyrWindow = [&](ScreenSize size) {
        return [&, size] {
            run.resizeScreen(size.width, size.height);
            const auto until = std::chrono::steady_clock::now() + testsupport::deadline(5s);
            XWindowAttributes root{};
            do {
                XGetWindowAttributes(display, DefaultRootWindow(display), &root);
            } while ((root.width != size.width || root.height != size.height) && std::chrono::steady_clock::now() < until);
            if (XRRScreenResources* resources = XRRGetScreenResources(display, DefaultRootWindow(display)))
                XRRFreeScreenResources(resources);
            client.sync();
        };
    };
    const Change changes[] = {
        {"xrandr -s 800x600", {800, 600}, throughRandR({800, 600})},
        {"Xephyr's window to 700x500", {700, 500}, throughXephyrWindow({700, 500})},
        {"Xephyr's window to 500x360", {500, 360}, throughXephyrWindow({500, 360})},
        {"xrandr -s 640x480", {640, 480}, throughRandR({640, 480})},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        if (HasFatalFailure())
            return;
        expectFollows(change.size);
        ASSERT_TRUE(run.process().running()) << run.process().stderrText();
    }

    XSetInputFocus(display, run.window(), RevertToPointerRoot, CurrentTime);
    const auto status = run.quitWithEscape();
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << run.process().stderrText();
    EXPECT_EQ(run.process().stderrText(), "");
}

} // namespace
