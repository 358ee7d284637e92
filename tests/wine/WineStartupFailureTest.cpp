// swapmeter.exe under wine failing at start-up (an X server without GLX: no
// pixel format), with stderr where a user would read it and where nobody
// could: the line goes to a stderr that takes it, and a message box (a window
// titled "swapmeter") shows it whenever the line could not be written whole.
// Dismissed with Return, the program ends with status 1 either way. And with
// no X server for wine at all (the display gone before the window), the line
// says so; with one that takes the connection and never answers, it says so
// as well once wine has stopped waiting.

#include "WineProgram.h"

#include <gtest/gtest.h>

#include <MuteServer.h>
#include <Process.h>
#include <TestTime.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testsupport::ProcessOptions;
using winetest::WineProgram;
using winetest::WineRunOptions;

constexpr int screenWidth = 640;
constexpr int screenHeight = 480;
const std::string noPixelFormatLine =
    "swapmeter: the display has no double-buffered RGB pixel format with a depth buffer\n";
// A display nobody serves.
const std::string absentDisplay = ":4093";

enum class Stderr {
    file,         // the test's file, read afterwards
    closed,       // 2>&-: wine puts the working directory on fd 2
    readOnlyFile, // 2<file
    brokenPipe,   // a pipe whose reader has gone: the write fails
    fullPipe,     // a pipe nobody reads, already full: the write blocks
};

enum class Failure {
    noPixelFormat, // an X server without GLX
    noXServer,     // DISPLAY names no server: wine has no display driver, and no box can show
    silentXServer, // one that takes the connection and never answers: the same, after wine's wait
};

struct FailureCase {
    const char* name;
    Stderr stderrTo;
    bool box;
    Failure failure = Failure::noPixelFormat;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// A descriptor closed when the test ends.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

// The top-level window titled swapmeter that is on screen, or 0. The window
// the program failed to make a GL window of carries the same title, unmapped.
unsigned long shownWindow(testsupport::XClient& client)
{
    Display* display = client.display();
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    unsigned long shown = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !shown; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes{};
        const bool titled = XFetchName(display, children[i], &name) && name && std::string(name) == "swapmeter";
        if (name)
            XFree(name);
        if (titled && XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            shown = children[i];
    }
    if (children)
        XFree(children);
    return shown;
}

class WineStartupFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(WineStartupFailure, TheLineIsSeenOnStderrOrInAMessageBox)
{
    const FailureCase& c = GetParam();
    WineRunOptions options{screenWidth, screenHeight, 0.0, false};
    std::string failureLine = noPixelFormatLine;
    std::unique_ptr<testsupport::MuteServer> silent;
    std::string display = absentDisplay;
    if (c.failure == Failure::silentXServer) {
        silent = testsupport::MuteServer::xDisplay(testsupport::MuteServer::Behaviour::sendAndGoQuiet);
        ASSERT_TRUE(silent) << "no display number free";
        display = silent->displayName();
    }
    if (c.failure != Failure::noPixelFormat) {
        // A runtime folder, as a desktop session has: without one, wine 10's
        // Wayland driver, which it tries once X fails, has libwayland say so.
        const std::string runtime = testsupport::scratchDirectory() + "/wine-runtime-" + c.name;
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        options.environment = {{"DISPLAY", display}, {"XDG_RUNTIME_DIR", runtime}};
        failureLine = "swapmeter: cannot create a window: wine cannot open X display '" + display +
                      "': is an X server running and answering there?\n";
    } else {
        options.serverArguments = {"-extension", "GLX"};
    }
    WineProgram run(c.name, options);

    const std::string readOnlyPath = testsupport::scratchDirectory() + "/wine-read-only-stderr-" + c.name;
    Descriptor stderrEnd, pipeReader;
    switch (c.stderrTo) {
    case Stderr::file:
    case Stderr::closed:
    case Stderr::brokenPipe:
        break;
    case Stderr::readOnlyFile:
        std::ofstream(readOnlyPath, std::ios::trunc).flush();
        stderrEnd = Descriptor(open(readOnlyPath.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(stderrEnd.fd, 0);
        break;
    case Stderr::fullPipe: {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        pipeReader = Descriptor(fds[0]);
        stderrEnd = Descriptor(fds[1]);
        const std::string filler(4096, 'x');
        while (write(stderrEnd.fd, filler.data(), filler.size()) > 0) {
        }
        ASSERT_EQ(errno, EAGAIN);
        // Blocking again, so that the program's write waits as it would on a full pipe.
        ASSERT_EQ(fcntl(stderrEnd.fd, F_SETFL, 0), 0);
        break;
    }
    }
    const auto launched = std::chrono::steady_clock::now();
    run.launch([&](ProcessOptions& options) {
        options.stderrToUnreadPipe = c.stderrTo == Stderr::brokenPipe;
        if (c.stderrTo == Stderr::closed)
            options.closedFds = {2};
        if (stderrEnd.fd >= 0) {
            options.stderrFd = stderrEnd.fd;
            options.keptFds = {stderrEnd.fd};
        }
    });
    ASSERT_FALSE(HasFatalFailure());
    testsupport::Process& program = run.process();
    testsupport::XClient& client = run.client();

    if (!c.box) {
        // Nothing to dismiss: it ends by itself. A silent server holds wine's
        // desktop process (explorer.exe) in XOpenDisplay for good, and the
        // program as long as wine waits for that process: 10 s (wine 8 and 10).
        const auto status = program.waitFor(testsupport::deadline(30000ms));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - launched).count();
        std::cout << "ended " << seconds << " s after its start\n";
        ASSERT_TRUE(status) << "still running: a message box nobody needs, or wine waiting without end?";
        if (c.failure == Failure::silentXServer) {
            EXPECT_LT(seconds, std::chrono::duration<double>(testsupport::deadline(12000ms)).count());
        }
        EXPECT_TRUE(status->exitedWith(1)) << "exit code " << status->exitCode.value_or(-1);
        EXPECT_EQ(program.stderrText(), failureLine);
        EXPECT_EQ(shownWindow(client), 0u);
        return;
    }

    unsigned long box = 0;
    const auto until = std::chrono::steady_clock::now() + testsupport::deadline(30000ms);
    while (!(box = shownWindow(client)) && program.running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(box, 0u) << "no message box" << (program.running() ? "" : " (the program ended)");
    XWindowAttributes attributes{};
    XGetWindowAttributes(client.display(), box, &attributes);
    std::cout << "message box " << attributes.width << "x" << attributes.height << "\n";
    EXPECT_TRUE(attributes.width < screenWidth && attributes.height < screenHeight)
        << "the window it failed to make, not a message box";
    // The box holds the program until it is dismissed.
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(program.running()) << "ended with its box on screen";

    XSetInputFocus(client.display(), box, RevertToPointerRoot, CurrentTime);
    client.sync();
    std::optional<testsupport::ExitStatus> status;
    // Wine may take the focus a moment after it is given: Return until the box goes.
    for (int tries = 0; tries < 20 && !status; ++tries) {
        client.tapKey(XK_Return);
        status = program.waitFor(testsupport::deadline(500ms));
    }
    ASSERT_TRUE(status) << "still running after Return on its message box";
    EXPECT_TRUE(status->exitedWith(1)) << "exit code " << status->exitCode.value_or(-1);
    EXPECT_EQ(program.stderrText(), "");
    if (c.stderrTo == Stderr::readOnlyFile) {
        std::ifstream file(readOnlyPath);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Stderr, WineStartupFailure,
                         testing::Values(FailureCase{"file", Stderr::file, false},
                                         FailureCase{"closed", Stderr::closed, true},
                                         FailureCase{"readOnlyFile", Stderr::readOnlyFile, true},
                                         FailureCase{"brokenPipe", Stderr::brokenPipe, true},
                                         FailureCase{"fullPipe", Stderr::fullPipe, true},
                                         FailureCase{"noXServer", Stderr::file, false, Failure::noXServer},
                                         FailureCase{"silentXServer", Stderr::file, false, Failure::silentXServer}),
                         testing::PrintToStringParamName());

} // namespace
