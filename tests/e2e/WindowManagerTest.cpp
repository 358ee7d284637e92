// The real program on two monitors (Xorg's dummy driver) under each X11
// window manager Debian ships that starts here, and under none: started with
// the pointer on the other monitor, its window covers the primary one with
// the picture centred and has the keyboard; when another monitor becomes
// primary, of another size or of the same, the window covers that one with a
// live picture and keeps the keyboard (without a window manager, whichever
// monitor the pointer is on). Under a manager that keeps windows on monitors
// of its own choosing (dwm), the window covers that monitor, with the keys.

// Before any X11 header: Xlib defines Bool, None and Status as macros.
#include <gtest/gtest.h>

#include "CentredLine.h"
#include "ProgramUnderTest.h"

#include <OverlayCorner.h>
#include <Process.h>
#include <SimLog.h>
#include <TestTime.h>
#include <X11WindowManager.h>
#include <XClient.h>
#include <XorgDummyServer.h>

#include <X11/keysym.h>
#include <poll.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::deadline;
using testsupport::Image;
using testsupport::OutputSetup;
using testsupport::Process;
using testsupport::Rectangle;
using testsupport::X11WindowManager;
using testsupport::XClient;
using testsupport::XorgDummyServer;

// The left monitor and the right one, of another size; the right is primary first.
const Rectangle left{0, 0, 800, 600};
const Rectangle right{800, 0, 640, 480};
const std::vector<OutputSetup> rightPrimary = {{"DUMMY0", 800, 600, 0, 0, false}, {"DUMMY1", 640, 480, 800, 0, true}};
const std::vector<OutputSetup> leftPrimary = {{"DUMMY0", 800, 600, 0, 0, true}, {"DUMMY1", 640, 480, 800, 0, false}};
// Then the right one of the same size, and primary: a window manager may keep a
// window where it is when nothing about it but its place changes.
const Rectangle rightAsLarge{800, 0, 800, 600};
const std::vector<OutputSetup> rightAsLargePrimary = {{"DUMMY0", 800, 600, 0, 0, false},
                                                      {"DUMMY1", 800, 600, 800, 0, true}};

std::string describe(const Rectangle& r)
{
    std::ostringstream out;
    out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
    return out.str();
}


// Property changes on the root window, from the moment it is made.
class RootWatch {
public:
    explicit RootWatch(const std::string& displayName)
        : _display(XOpenDisplay(displayName.c_str()), XCloseDisplay)
    {
        if (!_display)
            throw std::runtime_error("cannot open " + displayName);
        XSelectInput(_display.get(), DefaultRootWindow(_display.get()), PropertyChangeMask);
        XSync(_display.get(), False);
    }

    // Waits until no property of the root has changed for `quiet`; false if
    // they still change at the deadline.
    bool waitUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) const
    {
        using Clock = std::chrono::steady_clock;
        const auto until = Clock::now() + timeout;
        auto lastChange = Clock::now();
        while (Clock::now() - lastChange < quiet) {
            if (Clock::now() >= until)
                return false;
            while (XPending(_display.get()) > 0) {
                XEvent event;
                XNextEvent(_display.get(), &event);
                lastChange = Clock::now();
            }
            pollfd fd{ConnectionNumber(_display.get()), POLLIN, 0};
            poll(&fd, 1, 20);
        }
        return true;
    }

private:
    std::unique_ptr<Display, decltype(&XCloseDisplay)> _display;
};

// What holds under a window manager, as the README's "Which monitor" says.
enum class Holds {
    primaryMonitor, // the window covers the primary monitor, and follows it
    // It covers the one monitor the manager keeps it on, whichever that is,
    // with the keys: dwm places a window on the pointer's monitor and keeps it
    // on the monitor of that number in the server's list; spectrwm 3.6 (not
    // 3.4) keeps it in the pointer's region too.
    oneMonitor,
};

struct WindowManagerCase {
    std::string name; // "none": no window manager
    Holds holds = Holds::primaryMonitor;
    // Its compositor may show the window black from its start until the
    // monitors change (enlightenment 0.25, 1 start in 3 here): what the screen
    // shows is looked at from the first change on.
    bool shownFromStart = true;
};

void PrintTo(const WindowManagerCase& c, std::ostream* out)
{
    if (c.name == "none") {
        *out << "noWindowManager";
        return;
    }
    // A test's name holds no '-': gnome-shell is gnomeShell.
    bool upper = false;
    for (const char letter : c.name) {
        if (letter == '-')
            upper = true;
        else
            *out << static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(letter)) : letter);
        if (letter != '-')
            upper = false;
    }
}

std::vector<WindowManagerCase> cases()
{
    std::vector<WindowManagerCase> all = {{"none"}};
    for (const std::string& name : X11WindowManager::names())
        all.push_back({name, name == "dwm" || name == "spectrwm" ? Holds::oneMonitor : Holds::primaryMonitor,
                       name != "enlightenment"});
    return all;
}

class WindowManagerTest : public testing::TestWithParam<WindowManagerCase> {
protected:
    void SetUp() override
    {
        if (const std::string reason = XorgDummyServer::unavailableReason(); !reason.empty())
            GTEST_SKIP() << reason;
        const std::string& name = GetParam().name;
        if (const std::string reason = name == "none" ? "" : X11WindowManager::unavailableReason(name);
            !reason.empty())
            GTEST_SKIP() << reason;
        try {
            server = std::make_unique<XorgDummyServer>();
        } catch (const std::exception& e) {
            GTEST_SKIP() << "Xorg with the dummy driver did not start: " << e.what();
        }
        // Both monitors lit before the window manager starts: one lit later would
        // be a new monitor to it, which some give modes of their own.
        server->setLayout(rightPrimary);
        client = std::make_unique<XClient>(server->displayName());
        if (name != "none") {
            try {
                manager = std::make_unique<X11WindowManager>(name, server->displayName());
            } catch (const std::exception& e) {
                GTEST_SKIP() << name << " cannot start here: " << e.what();
            }
            if (!manager->waitUntilRunning(client->display(), deadline(20s))) {
                if (!manager->process().running()) {
                    GTEST_SKIP() << name << " cannot start here; it printed:\n" << manager->logTail();
                }
                FAIL() << name << " runs but manages no window; it printed:\n" << manager->logTail();
            }
            for (const unsigned long key : manager->keysOnceStarted())
                client->tapKey(key);
            if (const std::string& dialog = manager->dialogOnceStarted(); !dialog.empty()) {
                // Return once it has the keyboard, which it takes a moment after
                // it opens; where it does not open (enlightenment 0.27 says
                // nothing of acpid), nothing.
                const bool opened = client->waitForWindow(dialog, deadline(8s)) != 0u;
                const auto until = std::chrono::steady_clock::now() + deadline(10s);
                while (opened && client->waitForWindow(dialog, 0ms) != 0) {
                    ASSERT_LT(std::chrono::steady_clock::now(), until) << name << "'s " << dialog << " stays open";
                    client->tapKey(XK_Return);
                    std::this_thread::sleep_for(300ms);
                }
            }
        }
        // Again after the window manager, which may set modes of its own as it starts.
        if (manager) {
            ASSERT_TRUE(server->waitUntilLayoutSettles(1s, deadline(20s))) << name << " keeps changing the modes";
        }
        const RootWatch root(server->displayName());
        server->setLayout(rightPrimary);
        // The pointer where a user leaves it, off the screen's edges: fvwm3
        // turns its pages over and back while it lies on one.
        pointAt(left);
        // A window manager takes a new layout in its own time, and says so on
        // the root (its work areas on each monitor); a window started in
        // the meantime is a case of its own: GNOME Shell 48 then leaves its top
        // bar over the fullscreen window until the window is raised again.
        if (manager) {
            ASSERT_TRUE(root.waitUntilQuiet(500ms, deadline(20s))) << name << " keeps changing the root's properties";
        }
    }

    // The window covers `monitor`, with the picture centred in it; the
    // columns of the screen in `keptOut`, where the window manager's own
    // windows stay over it, are not looked at.
    void expectCovers(const Rectangle& monitor, const Rectangle& keptOut = {})
    {
        const auto rectangle = client->waitForRectangle(window, monitor, deadline(10s));
        ASSERT_TRUE(rectangle) << "the window is gone: " << program->stderrText();
        ASSERT_EQ(describe(*rectangle), describe(monitor)) << "the window does not cover the primary monitor";
        if (!screenLookedAt)
            return;
        const auto shoot = [&] {
            Image shot = client->screenshot(monitor);
            for (int y = 0; y < shot.height; ++y)
                for (int x = keptOut.x - monitor.x; x < keptOut.x - monitor.x + keptOut.width; ++x)
                    if (x >= 0 && x < shot.width)
                        shot.pixels[static_cast<std::size_t>(y) * shot.width + x] = 0;
            return shot;
        };
        const auto misplaced = e2e::waitForCentredLine(shoot, deadline(10s), monitor.width / 4);
        EXPECT_FALSE(misplaced) << "the picture is not centred in the window, or something covers it: "
                                << *misplaced << "; the screen as it is now: " << saveScreen();
    }

    // The window covers `primary`, or, where the manager keeps it on a
    // monitor of its own choosing, `other`: the one covered. `keptOut` as for
    // expectCovers.
    Rectangle expectCoversOneOf(const Rectangle& primary, const Rectangle& other, const Rectangle& keptOut = {})
    {
        if (GetParam().holds == Holds::primaryMonitor) {
            expectCovers(primary, keptOut);
            return primary;
        }
        // Where it stays: until the manager has moved it, and the program has
        // tried to move it, it may cover each for a moment.
        using Clock = std::chrono::steady_clock;
        const auto until = Clock::now() + deadline(10s);
        std::optional<Rectangle> seen = client->rectangle(window), last;
        auto since = Clock::now();
        while (seen && Clock::now() < until) {
            if (!last || !(*seen == *last))
                since = Clock::now();
            last = seen;
            if ((*seen == primary || *seen == other) && Clock::now() - since >= 1s)
                break;
            std::this_thread::sleep_for(20ms);
            seen = client->rectangle(window);
        }
        const Rectangle monitor = seen && *seen == other ? other : primary;
        expectCovers(monitor, keptOut);
        return monitor;
    }

    // Until the window has kept its place for `still`, within a bound.
    void waitUntilStill(std::chrono::milliseconds still)
    {
        using Clock = std::chrono::steady_clock;
        const auto until = Clock::now() + deadline(10s);
        std::optional<Rectangle> last = client->rectangle(window);
        auto since = Clock::now();
        while (last && Clock::now() - since < still && Clock::now() < until) {
            std::this_thread::sleep_for(20ms);
            const std::optional<Rectangle> seen = client->rectangle(window);
            if (!seen || !(*seen == *last))
                since = Clock::now();
            last = seen;
        }
    }

    // Two looks at the monitor a moment apart differ: the line still turns there.
    void expectLive(const Rectangle& monitor)
    {
        const auto until = std::chrono::steady_clock::now() + deadline(5s);
        Image first = client->screenshot(monitor);
        while (std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(100ms);
            if (client->screenshot(monitor).pixels != first.pixels)
                return;
        }
        ADD_FAILURE() << "the picture on the primary monitor stands still";
    }

    // `key` reaches the program: the interval its frames ask for becomes `interval`.
    void expectInterval(unsigned long key, std::int64_t interval)
    {
        client->tapKey(key);
        const auto log = simdisplay::waitForSimLog(
            logPath, [&](const simdisplay::SimLog& l) { return !l.intervals.empty() && l.intervals.back().value == interval; },
            deadline(5s));
        EXPECT_TRUE(log) << "the frames do not ask for interval " << interval << ": the key did not reach the window";
    }

    // f reaches the program: the overlay shows, or goes.
    void expectOverlayAfterF(const Rectangle& monitor, bool shown)
    {
        client->tapKey(XK_f);
        const auto until = std::chrono::steady_clock::now() + deadline(5s);
        int ink = 0;
        do {
            // The overlay's text, in the monitor's top-left corner, but not the line.
            const Image shot = client->screenshot(monitor);
            ink = testsupport::overlayInk(shot).count;
            if (testsupport::overlayShown(shot) == shown)
                return;
            std::this_thread::sleep_for(30ms);
        } while (std::chrono::steady_clock::now() < until);
        ADD_FAILURE() << "after f the overlay is " << (shown ? "not shown" : "still shown") << " (" << ink
                      << " lit pixels in its corner): the key did not reach the window; the screen: " << saveScreen();
    }

    // The whole screen, kept for a look, and where it is.
    std::string saveScreen()
    {
        static int count = 0;
        const std::string path =
            testsupport::scratchDirectory() + "/wm-" + GetParam().name + "-" + std::to_string(count++) + ".ppm";
        client->screenshot().savePpm(path);
        return path;
    }

    void pointAt(const Rectangle& monitor)
    {
        client->movePointer(monitor.x + monitor.width / 2, monitor.y + monitor.height / 2);
    }

    std::unique_ptr<XorgDummyServer> server;
    std::unique_ptr<XClient> client;
    std::unique_ptr<X11WindowManager> manager;
    std::unique_ptr<Process> program;
    std::string logPath = e2e::freshLogPath("simlog", "window-manager");
    unsigned long window = 0;
    // Whether what the screen shows of the window is checked yet.
    bool screenLookedAt = GetParam().shownFromStart;
};

TEST_P(WindowManagerTest, CoversThePrimaryMonitorFollowsItAndKeepsTheKeyboard)
{
    pointAt(left);
    // Paced by the simulated display, so that frames cost the busy machine little.
    program = std::make_unique<Process>(testsupport::ProcessOptions{{e2e::programPath},
                                                                    {{"DISPLAY", server->displayName()},
                                                                     {"LD_PRELOAD", e2e::simDisplayPreload()},
                                                                     {"SWAPMETER_SIM_HZ", "60"},
                                                                     {"SWAPMETER_SIM_LOG", logPath}},
                                                                    {}});
    window = client->waitForWindow("swapmeter", deadline(10s));
    ASSERT_NE(window, 0u) << program->stderrText();
    {
        SCOPED_TRACE("at start, the pointer on the other monitor");
        // It shows first where it was made, over the primary monitor, until the
        // window manager takes it: enlightenment 0.27 gives it the keyboard and
        // moves it to the pointer's monitor some 100 ms later, and the program
        // moves it back. A key typed in that moment is the manager's.
        waitUntilStill(600ms);
        const Rectangle covered = expectCoversOneOf(right, left);
        expectInterval(XK_Down, 2);
        if (screenLookedAt)
            expectOverlayAfterF(covered, true);
        else
            client->tapKey(XK_f);
        screenLookedAt = true;
    }
    if (HasFailure())
        return;
    {
        SCOPED_TRACE("the left monitor made primary");
        // Shown a while first, as a user would have it: a compositing manager
        // may draw a fullscreen window another way once it has drawn it for
        // some frames (mutter, after a hundred), and moving it may then go wrong.
        const auto shown = simdisplay::waitForSimLog(
            logPath, [](const simdisplay::SimLog& l) { return l.swaps.size() >= 200; }, deadline(15s));
        ASSERT_TRUE(shown) << "fewer than 200 frames";
        server->setLayout(leftPrimary);
        // Where no window manager gives the keyboard to the window under the
        // pointer, the pointer goes to the other monitor again.
        if (GetParam().name == "none")
            pointAt(right);
        const Rectangle covered = expectCoversOneOf(left, right);
        expectLive(covered);
        expectInterval(XK_Up, 1);
        expectOverlayAfterF(covered, false);
    }
    if (HasFailure())
        return;
    {
        SCOPED_TRACE("the right monitor given the left one's size and made primary");
        server->setLayout(rightAsLargePrimary);
        if (GetParam().name == "none")
            pointAt(left);
        // wmaker (built without RandR) keeps the screen it found at its start:
        // its dock, 64 pixels wide, stays at that screen's right edge, over the
        // window on the monitor that grew past it.
        const Rectangle dock{right.x + right.width - 64, 0, 64, right.height};
        expectLive(expectCoversOneOf(rightAsLarge, left, GetParam().name == "wmaker" ? dock : Rectangle{}));
    }
    client->tapKey(XK_Escape);
    const auto status = program->waitFor(deadline(5s));
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << program->stderrText();
    EXPECT_EQ(program->stderrText(), "");
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, WindowManagerTest, testing::ValuesIn(cases()),
                         testing::PrintToStringParamName());

} // namespace
