// Which X11 compositing managers show the program's swaps directly and which
// compose them, each on a private Xvfb: the window asks to be left
// unredirected (_NET_WM_BYPASS_COMPOSITOR), and the Composite extension tells
// whether its top-level (a window manager's frame, where one frames it) is
// still redirected, since only a redirected window has a pixmap to name.
// picom unredirects it only with --unredir-if-possible; kwin_x11 suspends
// compositing while it is shown; xcompmgr never unredirects; xfwm4 reads the
// hint from its own frame, where no client sets it, and so composes it.

// Before any X11 header: Xlib defines Bool, None and Status as macros.
#include <gtest/gtest.h>

#include "ProgramUnderTest.h"

#include <Process.h>
#include <TestTime.h>
#include <WaylandCompositor.h>
#include <XClient.h>
#include <XProperties.h>
#include <XvfbServer.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::deadline;
using testsupport::Process;

constexpr int screenWidth = 640;
constexpr int screenHeight = 480;

struct CompositingCase {
    const char* name;
    std::vector<std::string> command;
    const char* package;
    // A window manager with a settings daemon of its own: under a session bus and a home of its own.
    bool session;
    bool composed; // the program's window stays redirected
};

void PrintTo(const CompositingCase& c, std::ostream* out)
{
    *out << c.name;
}

// The child of the root that holds `window`.
Window topLevel(Display* display, Window window)
{
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
}

int lastError = 0;
int recordError(Display*, XErrorEvent* event)
{
    lastError = event->error_code;
    return 0;
}

// Whether a compositing manager redirects `window`'s top-level now: the
// server names a pixmap only for a redirected window, else BadMatch.
bool redirected(Display* display, Window window)
{
    const Window top = topLevel(display, window);
    if (!top)
        return false;
    XSync(display, False);
    lastError = 0;
    const auto previous = XSetErrorHandler(recordError);
    const Pixmap pixmap = XCompositeNameWindowPixmap(display, top);
    XSync(display, False);
    if (lastError == 0)
        XFreePixmap(display, pixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    return lastError == 0;
}

// Polls `done` until it holds or the deadline; its last reading.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    bool now = done();
    while (!now && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
        now = done();
    }
    return now;
}

bool viewable(Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

class CompositingTest : public testing::TestWithParam<CompositingCase> {};

TEST_P(CompositingTest, TheBypassHintIsHonouredOnlyWhereTheCompositorReadsIt)
{
    const CompositingCase& c = GetParam();
    const std::string missing = testsupport::missingProgram({{c.command.front(), c.package}});
    if (!missing.empty())
        GTEST_SKIP() << missing;
    testsupport::XvfbServer server(screenWidth, screenHeight);
    testsupport::XClient client(server.displayName());
    Display* display = client.display();

    std::vector<std::string> argv = c.command;
    testsupport::Environment env = {{"DISPLAY", server.displayName()}};
    if (c.session) {
        static int homes = 0;
        const std::string home = testsupport::scratchDirectory() + "/compositing-" + c.name + "-" +
                                 std::to_string(getpid()) + "-" + std::to_string(homes++);
        mkdir(home.c_str(), 0700);
        mkdir((home + "/run").c_str(), 0700);
        env.insert(env.end(), {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"},
                               {"XDG_CACHE_HOME", home + "/.cache"}, {"XDG_RUNTIME_DIR", home + "/run"}});
        argv.insert(argv.begin(), {"/usr/bin/dbus-run-session", "--"});
    }
    Process compositor({argv, env, {"DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER", "WAYLAND_DISPLAY"}});

    // It composites once a window of the test's own, which asks nothing, is
    // shown redirected; a window manager runs once it has taken that window in.
    const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 100, 100, 0, 0, 0);
    XMapWindow(display, probe);
    XSync(display, False);
    const bool composites = waitUntil(
        [&] {
            return viewable(display, probe) && redirected(display, probe) &&
                   (!c.session || readLongProperty(display, probe, "WM_STATE").has_value());
        },
        deadline(20s));
    if (!composites) {
        const std::string log = compositor.stderrText() + compositor.stdoutText();
        GTEST_SKIP() << c.name << " does not composite here: " << testsupport::lastLines(log, 10);
    }
    XDestroyWindow(display, probe);
    XSync(display, False);

    // Paced, so that it costs the machine little.
    Process program({{e2e::programPath},
                     {{"DISPLAY", server.displayName()},
                      {"LD_PRELOAD", e2e::simDisplayPreload()},
                      {"SWAPMETER_SIM_HZ", "60"}},
                     {}});
    const unsigned long window = client.waitForWindow("swapmeter", deadline(10s));
    ASSERT_NE(window, 0u) << program.stderrText();
    const auto shown = client.waitForRectangle(window, {0, 0, screenWidth, screenHeight}, deadline(10s));
    ASSERT_TRUE(shown) << "the window does not cover the screen";
    ASSERT_TRUE(waitUntil([&] { return viewable(display, window); }, deadline(10s))) << "the window is not shown";

    // A compositor that unredirects does so soon after the map; one that
    // composes must still, a while after.
    const bool stillRedirected = !waitUntil([&] { return !redirected(display, window); }, deadline(3s));
    EXPECT_EQ(stillRedirected, c.composed)
        << (c.composed ? "unredirected: " : "still redirected: ") << c.name << "\n"
        << testsupport::lastLines(compositor.stderrText(), 10);
    std::cout << c.name << ": the window is " << (stillRedirected ? "composed" : "shown directly") << "\n";

    // Escape once the window has the keyboard and the program's keyboard
    // connection listens for keys on it (the one client that selects them):
    // a key pressed before that, as soon as a compositor has unredirected the
    // window, is lost.
    const auto listening = [&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        XWindowAttributes attributes;
        if (focus != window || !XGetWindowAttributes(display, window, &attributes) ||
            !(attributes.all_event_masks & KeyPressMask))
            return false;
        // Nor does another client hold the keyboard: the test can take it.
        if (XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime) !=
            GrabSuccess)
            return false;
        XUngrabKeyboard(display, CurrentTime);
        XSync(display, False);
        return true;
    };
    EXPECT_TRUE(waitUntil(listening, deadline(5s))) << "the window never has the keyboard";
    // And 2 s after the map: under KWin 6.3 an Escape sent within the first
    // second, all that holding, was lost in 4 runs of 5 and the program ran
    // on; whose fault that is is not known yet. Keys under kwin_x11 are the
    // window-manager tests' subject, not this one's.
    std::this_thread::sleep_for(deadline(2s));
    client.movePointer(screenWidth / 2, screenHeight / 2);
    client.tapKey(XK_Escape);
    const auto status = program.waitFor(deadline(5s));
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    ASSERT_TRUE(status) << "still running after Escape; the focus is on " << focus << ", the window is " << window;
    EXPECT_TRUE(status->exitedWith(0)) << program.stderrText();
    EXPECT_EQ(program.stderrText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, CompositingTest,
    testing::Values(
        // The X11 renderer: no GL for the compositor on top of the program's.
        CompositingCase{"picom", {"/usr/bin/picom", "--backend", "xrender", "--config", "/dev/null"}, "picom", false,
                        true},
        CompositingCase{"picomUnredirIfPossible",
                        {"/usr/bin/picom", "--backend", "xrender", "--config", "/dev/null", "--unredir-if-possible"},
                        "picom",
                        false,
                        false},
        CompositingCase{"xcompmgr", {"/usr/bin/xcompmgr"}, "xcompmgr", false, true},
        CompositingCase{"xfwm4", {"/usr/bin/xfwm4", "--compositor=on"}, "xfwm4", true, true},
        CompositingCase{"kwin_x11", {"/usr/bin/kwin_x11"}, "kwin-x11", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
