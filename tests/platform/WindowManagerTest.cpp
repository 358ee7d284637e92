// Whether the window manager says it keeps windows fullscreen, read from the
// root's properties as window managers leave them: only a list its live check
// window vouches for counts, not one left behind by a manager that ended.

// Before any X11 header: Xlib defines Bool, None and Status as macros.
#include <gtest/gtest.h>

#include "PrivateDisplay.h"
#include "WindowManager.h"
#include "XErrors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What a window manager left on the root.
enum class Check {
    none,        // no _NET_SUPPORTING_WM_CHECK
    live,        // a window that names itself
    gone,        // a window destroyed since
    notItself,   // a window that does not name itself
};

struct SupportCase {
    const char* name;
    Check check;
    std::vector<const char*> supported; // _NET_SUPPORTED
    bool fullscreen;
};

void PrintTo(const SupportCase& c, std::ostream* out) { *out << c.name; }

const SupportCase supportCases[] = {
    {"saidByALiveManager", Check::live, {"_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN"}, true},
    {"notAmongWhatItSupports", Check::live, {"_NET_WM_STATE", "_NET_ACTIVE_WINDOW"}, false},
    {"nothingSaid", Check::none, {}, false},
    {"aListWithoutACheckWindow", Check::none, {"_NET_WM_STATE_FULLSCREEN"}, false},
    {"leftByAManagerThatEnded", Check::gone, {"_NET_WM_STATE_FULLSCREEN"}, false},
    {"aCheckWindowNotNamingItself", Check::notItself, {"_NET_WM_STATE_FULLSCREEN"}, false},
};

void setWindowProperty(Display* display, Window window, const char* name, Window value)
{
    const long item = static_cast<long>(value);
    XChangeProperty(display, window, XInternAtom(display, name, False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&item), 1);
}

class FullscreenSupport : public testing::TestWithParam<SupportCase> {
protected:
    void SetUp() override
    {
        std::string error;
        display.reset(platform::x11::openDisplay(PrivateDisplay::name().c_str(), error));
        ASSERT_TRUE(display) << error;
        root = DefaultRootWindow(display.get());
    }
    void TearDown() override
    {
        if (!display)
            return;
        // The next case starts from a root without them.
        XDeleteProperty(display.get(), root, XInternAtom(display.get(), "_NET_SUPPORTING_WM_CHECK", False));
        XDeleteProperty(display.get(), root, XInternAtom(display.get(), "_NET_SUPPORTED", False));
        XSync(display.get(), False);
    }

    std::unique_ptr<Display, decltype(&XCloseDisplay)> display{nullptr, XCloseDisplay};
    Window root = None;
};

TEST_P(FullscreenSupport, CountsOnlyWhatALiveManagerSays)
{
    const SupportCase& c = GetParam();
    Display* d = display.get();
    if (c.check != Check::none) {
        const Window check = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
        if (c.check != Check::notItself)
            setWindowProperty(d, check, "_NET_SUPPORTING_WM_CHECK", check);
        setWindowProperty(d, root, "_NET_SUPPORTING_WM_CHECK", check);
        if (c.check == Check::gone)
            XDestroyWindow(d, check);
    }
    std::vector<long> atoms;
    for (const char* name : c.supported)
        atoms.push_back(static_cast<long>(XInternAtom(d, name, False)));
    if (!atoms.empty())
        XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    const Window window = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
    XSync(d, False);

    // A read of the window that is gone is the manager's error, not the test's.
    platform::x11::ErrorTrap outside(d);
    EXPECT_EQ(platform::x11::WindowManager(d, window).supportsFullscreen(), c.fullscreen);
    EXPECT_EQ(outside.release(), Success) << "an error escaped the read: " << outside.errorText();
    XDestroyWindow(d, window);
}

INSTANTIATE_TEST_SUITE_P(Roots, FullscreenSupport, testing::ValuesIn(supportCases), testing::PrintToStringParamName());

} // namespace
