// The window realize() makes: borderless, covering the screen, double-buffered,
// its context current on the calling thread; with and without a window manager.
// Resizes seen through swapBuffers(); realize failures that say which display.

// Before any X11 header: Xlib defines Bool, None and Status as macros.
#include <gtest/gtest.h>

#include "Openbox.h"
#include "PrivateDisplay.h"
#include "XProperties.h"

#include <Producer/RenderSurface.h>

#include <Process.h>
#include <XClient.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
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
using Producer::ref_ptr;
using Producer::RenderSurface;

struct Geometry {
    int x, y;
    unsigned width, height;
};

// Position on the screen, whatever frame a window manager put around it.
Geometry screenGeometry(Display* display, Window window)
{
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth);
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    return {x, y, width, height};
}

class RenderSurfaceTest : public testing::Test {
protected:
    std::unique_ptr<testsupport::XClient> clientConnection = PrivateDisplay::openClient();
    testsupport::XClient& client = *clientConnection;
    Display* display = client.display();
    const unsigned screenWidth = static_cast<unsigned>(DisplayWidth(display, DefaultScreen(display)));
    const unsigned screenHeight = static_cast<unsigned>(DisplayHeight(display, DefaultScreen(display)));
    ref_ptr<RenderSurface> surface = new RenderSurface;

    // Realizes the surface and finds its window by the title it must carry.
    Window realize()
    {
        if (!surface->realize(nullptr, nullptr)) {
            ADD_FAILURE() << surface->getRealizeError();
            return 0;
        }
        const Window window = client.waitForWindow(program_invocation_short_name, 5s);
        EXPECT_NE(window, 0u) << "no window titled " << program_invocation_short_name;
        return window;
    }
};

struct RealizeCase {
    const char* name;
    bool withOpenbox;
    bool border;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RealizeCase& c, std::ostream* out) { *out << c.name; }

class RealizedWindow : public RenderSurfaceTest, public testing::WithParamInterface<RealizeCase> {};

TEST_P(RealizedWindow, CoversTheScreenDoubleBufferedWithContextCurrentHere)
{
    const RealizeCase& c = GetParam();
    std::optional<Openbox> openbox;
    if (c.withOpenbox) {
        openbox.emplace(PrivateDisplay::name());
        ASSERT_TRUE(openbox->waitUntilRunning(display, 10s)) << openbox->process().stderrText();
    }
    surface->useBorder(c.border);
    const Window window = realize();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(surface->isRealized());
    if (openbox) {
        ASSERT_TRUE(openbox->waitUntilManaged(display, window, 10s)) << openbox->process().stderrText();
    }

    const auto motif = readLongProperty(display, window, "_MOTIF_WM_HINTS");
    if (c.border) {
        EXPECT_FALSE(motif.has_value()) << "a window with a border asks for no Motif hints";
    } else {
        ASSERT_TRUE(motif) << "no _MOTIF_WM_HINTS on the window";
        ASSERT_EQ(motif->size(), 5u);
        EXPECT_NE((*motif)[0] & 2, 0) << "flags lack MWM_HINTS_DECORATIONS";
        EXPECT_EQ((*motif)[2], 0) << "decorations requested";
    }
    // Only the fullscreen window asks compositing managers to leave it unredirected.
    const auto bypass = readLongProperty(display, window, "_NET_WM_BYPASS_COMPOSITOR");
    if (c.border)
        EXPECT_FALSE(bypass.has_value()) << "a framed window asks to bypass the compositor";
    else
        EXPECT_EQ(bypass, std::vector<long>{1});
    if (openbox) {
        const auto extents = readLongProperty(display, window, "_NET_FRAME_EXTENTS");
        ASSERT_TRUE(extents);
        EXPECT_EQ(*extents, std::vector<long>(4, 0)) << "openbox decorated the window";
    }

    // A window manager may move or resize the window once it takes it in; the
    // getters must follow, and the window must still cover the screen.
    for (int i = 0; i < 3; ++i) {
        surface->swapBuffers();
        std::this_thread::sleep_for(20ms);
    }
    const Geometry geometry = screenGeometry(display, window);
    EXPECT_EQ(geometry.x, 0);
    EXPECT_EQ(geometry.y, 0);
    EXPECT_EQ(geometry.width, screenWidth);
    EXPECT_EQ(geometry.height, screenHeight);
    EXPECT_EQ(surface->getWindowWidth(), screenWidth);
    EXPECT_EQ(surface->getWindowHeight(), screenHeight);

    // The window's visual, as any other client sees it.
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    XVisualInfo visualTemplate{};
    visualTemplate.visualid = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    XVisualInfo* visual = XGetVisualInfo(display, VisualIDMask, &visualTemplate, &count);
    ASSERT_NE(visual, nullptr);
    // Opaque: no alpha bits in the window's pixels for a compositor to blend by.
    EXPECT_EQ(visual->depth, 24);
    int doubleBuffer = 0, useGl = 0;
    glXGetConfig(display, visual, GLX_USE_GL, &useGl);
    glXGetConfig(display, visual, GLX_DOUBLEBUFFER, &doubleBuffer);
    XFree(visual);
    EXPECT_TRUE(useGl);
    EXPECT_TRUE(doubleBuffer);

    // The context: current on this thread, drawing to that window, with the buffers asked for.
    EXPECT_NE(glXGetCurrentContext(), nullptr);
    EXPECT_EQ(glXGetCurrentDrawable(), window);
    GLboolean glDoubleBuffer = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &glDoubleBuffer);
    EXPECT_TRUE(glDoubleBuffer);
    GLint red = 0, green = 0, blue = 0, alpha = 0, depthBits = 0;
    glGetIntegerv(GL_RED_BITS, &red);
    glGetIntegerv(GL_GREEN_BITS, &green);
    glGetIntegerv(GL_BLUE_BITS, &blue);
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_EQ(red, 8);
    EXPECT_EQ(green, 8);
    EXPECT_EQ(blue, 8);
    EXPECT_EQ(alpha, 8);
    EXPECT_GE(depthBits, 24);

    GLXContext elsewhere = reinterpret_cast<GLXContext>(1);
    std::thread([&] { elsewhere = glXGetCurrentContext(); }).join();
    EXPECT_EQ(elsewhere, nullptr) << "the context is current on a thread that did not realize";
}

INSTANTIATE_TEST_SUITE_P(Realize, RealizedWindow,
                         testing::Values(RealizeCase{"borderless", false, false},
                                         RealizeCase{"borderlessUnderOpenbox", true, false},
                                         RealizeCase{"withBorder", false, true}),
                         testing::PrintToStringParamName());

TEST_F(RenderSurfaceTest, SizeFollowsResizesSeenBySwapBuffers)
{
    const Window window = realize();
    ASSERT_NE(window, 0u);
    struct Size {
        unsigned width, height;
    };
    const Size sizes[] = {{320, 240}, {screenWidth, 100}, {1, 1}, {screenWidth, screenHeight}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        XResizeWindow(display, window, size.width, size.height);
        client.sync();
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while ((surface->getWindowWidth() != size.width || surface->getWindowHeight() != size.height) &&
               std::chrono::steady_clock::now() < deadline) {
            surface->swapBuffers();
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(surface->getWindowWidth(), size.width);
        EXPECT_EQ(surface->getWindowHeight(), size.height);
    }
}

// Sockets this process holds open: one per X connection.
int openSockets()
{
    int count = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(fds)) {
            char target[64] = {};
            const std::string path = std::string("/proc/self/fd/") + entry->d_name;
            if (readlink(path.c_str(), target, sizeof target - 1) > 0 && std::string(target).rfind("socket:", 0) == 0)
                ++count;
        }
        closedir(fds);
    }
    return count;
}

// A display number no server listens on.
std::string unusedDisplay()
{
    for (int number = 600;; ++number) {
        struct stat info;
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        if (stat(socket.c_str(), &info) != 0 && stat(lock.c_str(), &info) != 0)
            return ":" + std::to_string(number);
    }
}

enum class Setup { unset, empty, noServer, noGlx };

struct FailureCase {
    const char* name;
    Setup setup;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class RealizeFailure : public testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override
    {
        if (const char* display = std::getenv("DISPLAY"))
            _savedDisplay = display;
    }
    void TearDown() override
    {
        if (_savedDisplay)
            setenv("DISPLAY", _savedDisplay->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

private:
    std::optional<std::string> _savedDisplay;
};

TEST_P(RealizeFailure, ReturnsFalseAndNamesTheDisplay)
{
    // An Xvfb without GLX, as some remote and virtual servers are.
    std::optional<testsupport::XvfbServer> serverWithoutGlx;
    std::vector<std::string> expectedInError;
    switch (GetParam().setup) {
    case Setup::unset:
        unsetenv("DISPLAY");
        expectedInError = {"DISPLAY"};
        break;
    case Setup::empty:
        setenv("DISPLAY", "", 1);
        expectedInError = {"DISPLAY"};
        break;
    case Setup::noServer:
        expectedInError = {unusedDisplay()};
        setenv("DISPLAY", expectedInError[0].c_str(), 1);
        break;
    case Setup::noGlx:
        serverWithoutGlx.emplace(640, 480, std::vector<std::string>{"-extension", "GLX"});
        expectedInError = {serverWithoutGlx->displayName(), "GLX"};
        setenv("DISPLAY", expectedInError[0].c_str(), 1);
        break;
    }

    const int socketsBefore = openSockets();
    ref_ptr<RenderSurface> surface = new RenderSurface;
    surface->useBorder(false);
    EXPECT_FALSE(surface->realize(nullptr, nullptr));
    EXPECT_FALSE(surface->isRealized());
    for (const std::string& expected : expectedInError)
        EXPECT_NE(surface->getRealizeError().find(expected), std::string::npos)
            << "'" << surface->getRealizeError() << "' does not mention " << expected;
    EXPECT_EQ(glXGetCurrentContext(), nullptr);

    // What the program may still do with a surface that failed: none of it may
    // crash, and once the surface goes no connection of it may stay open.
    EXPECT_FALSE(surface->realize(nullptr, nullptr));
    surface->swapBuffers();
    surface = nullptr;
    EXPECT_EQ(openSockets(), socketsBefore);
}

INSTANTIATE_TEST_SUITE_P(Display, RealizeFailure,
                         testing::Values(FailureCase{"unset", Setup::unset}, FailureCase{"empty", Setup::empty},
                                         FailureCase{"namingNoServer", Setup::noServer},
                                         FailureCase{"serverWithoutGlx", Setup::noGlx}),
                         testing::PrintToStringParamName());

} // namespace
