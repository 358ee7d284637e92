// The X error trap: it keeps the first error a display's calls raise on this
// thread while it lives, whole (code, request, resource), and says what it
// means in Xlib's words; errors of other displays and of inner traps are not
// its own.

// Before any X11 header: Xlib defines Bool, None and Status as macros.
#include <gtest/gtest.h>

#include "PrivateDisplay.h"
#include "XErrors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/Xrandr.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

using platform::x11::ErrorTrap;

// Ids no client was given: the server's clients' ranges start far below.
constexpr Window noSuchWindow = 0x1fffffff;
constexpr Atom noSuchAtom = 0x1fffffff;

struct Connections {
    Display* trapped;
    Display* other;
};

struct TrapCase {
    const char* name;
    void (*provoke)(const Connections&);
    int error;           // the first error's code, Success for none
    int request;         // the request that raised it
    unsigned long resource;
    const char* text;    // all of errorText()
    const char* message; // withErrorText("cannot do it", trap)
};

void PrintTo(const TrapCase& c, std::ostream* out) { *out << c.name; }

void mapNoSuchWindow(const Connections& c)
{
    XMapWindow(c.trapped, noSuchWindow);
}

void twoErrors(const Connections& c)
{
    XMapWindow(c.trapped, noSuchWindow);
    char* name = XGetAtomName(c.trapped, noSuchAtom);
    if (name)
        XFree(name);
}

void nothingWrong(const Connections& c)
{
    XNoOp(c.trapped);
}

// An inner trap takes the error; the outer one sees none.
void innerTrap(const Connections& c)
{
    ErrorTrap inner(c.trapped);
    XMapWindow(c.trapped, noSuchWindow);
    EXPECT_EQ(inner.release(), BadWindow);
}

// The same request on another connection is that connection's error.
void otherDisplay(const Connections& c)
{
    XMapWindow(c.other, noSuchWindow);
    XSync(c.other, False);
}

const TrapCase trapCases[] = {
    {"badWindow", mapNoSuchWindow, BadWindow, X_MapWindow, noSuchWindow, "BadWindow (invalid Window parameter)",
     "cannot do it: BadWindow (invalid Window parameter)"},
    {"firstOfTwoKept", twoErrors, BadWindow, X_MapWindow, noSuchWindow, "BadWindow (invalid Window parameter)",
     "cannot do it: BadWindow (invalid Window parameter)"},
    {"none", nothingWrong, Success, 0, 0, "", "cannot do it"},
    {"innerTrapsOwn", innerTrap, Success, 0, 0, "", "cannot do it"},
    {"otherDisplaysOwn", otherDisplay, Success, 0, 0, "", "cannot do it"},
};

class XErrorTrap : public testing::TestWithParam<TrapCase> {
protected:
    static Display* open()
    {
        std::string error;
        Display* display = platform::x11::openDisplay(PrivateDisplay::name().c_str(), error);
        EXPECT_NE(display, nullptr) << error;
        return display;
    }

    std::unique_ptr<Display, decltype(&XCloseDisplay)> trapped{open(), XCloseDisplay};
    std::unique_ptr<Display, decltype(&XCloseDisplay)> other{open(), XCloseDisplay};
};

TEST_P(XErrorTrap, KeepsTheFirstErrorWholeAndSaysWhatItMeans)
{
    const TrapCase& c = GetParam();
    ASSERT_TRUE(trapped && other);
    ErrorTrap trap(trapped.get());
    c.provoke({trapped.get(), other.get()});
    EXPECT_EQ(trap.release(), c.error);
    EXPECT_EQ(trap.firstError().error_code, c.error);
    if (c.error != Success) {
        EXPECT_EQ(trap.firstError().request_code, c.request);
        EXPECT_EQ(trap.firstError().resourceid, c.resource);
    }
    EXPECT_EQ(trap.errorText(), c.text);
    EXPECT_EQ(platform::x11::withErrorText("cannot do it", trap), c.message);
}

INSTANTIATE_TEST_SUITE_P(Errors, XErrorTrap, testing::ValuesIn(trapCases),
                         testing::PrintToStringParamName());

// An extension's error, in the words its library gives Xlib.
TEST(XErrorTrapText, OfAnExtensionsErrorIsTheExtensions)
{
    std::string error;
    std::unique_ptr<Display, decltype(&XCloseDisplay)> display(
        platform::x11::openDisplay(PrivateDisplay::name().c_str(), error), XCloseDisplay);
    ASSERT_TRUE(display) << error;
    int eventBase = 0, errorBase = 0;
    ASSERT_TRUE(XRRQueryExtension(display.get(), &eventBase, &errorBase));
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display.get(), DefaultRootWindow(display.get()));
    ASSERT_NE(resources, nullptr);
    ErrorTrap trap(display.get());
    if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display.get(), resources, noSuchWindow))
        XRRFreeCrtcInfo(crtc);
    EXPECT_EQ(trap.release(), errorBase + BadRRCrtc);
    XRRFreeScreenResources(resources);
    EXPECT_EQ(trap.errorText(), "BadRRCrtc (invalid Crtc parameter)");
}

} // namespace
