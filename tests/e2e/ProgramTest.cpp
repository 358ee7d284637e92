// The real program on a private Xvfb: how it ends (Escape, the window
// manager's close request, a destroyed window, a lost server, no display, no
// way to listen to the keyboard), what it shows, and that hostile standard
// streams neither hang nor kill it.

// Before any X11 header: Xlib defines Bool, None and Status as macros.
#include <gtest/gtest.h>

#include "ProgramUnderTest.h"

#include <Openbox.h>
#include <Process.h>
#include <SimLog.h>
#include <TestTime.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::deadline;
using testsupport::Process;
using testsupport::ProcessOptions;
using testsupport::XClient;
using testsupport::XvfbServer;

class ProgramTest : public testing::Test {
protected:
    // Starts the program and waits until it is in its frame loop: on plain
    // Xvfb it prints its one line right before the loop begins.
    void start(bool withWindowManager = false)
    {
        if (withWindowManager) {
            windowManager = std::make_unique<Openbox>(server.displayName());
            ASSERT_TRUE(windowManager->waitUntilRunning(client.display(), deadline(10s)))
                << windowManager->process().stderrText();
        }
        program = std::make_unique<Process>(ProcessOptions{{e2e::programPath}, {{"DISPLAY", server.displayName()}}, {}});
        window = client.waitForWindow("swapmeter", deadline(10s));
        ASSERT_NE(window, 0u) << program->stderrText();
        ASSERT_TRUE(program->waitForStderr(e2e::unpacedLine, deadline(10s))) << program->stderrText();
    }

    XvfbServer server{320, 240};
    std::unique_ptr<XClient> clientConnection = std::make_unique<XClient>(server.displayName());
    XClient& client = *clientConnection;
    std::unique_ptr<Openbox> windowManager;
    std::unique_ptr<Process> program;
    unsigned long window = 0;
};

TEST_F(ProgramTest, EscapeEndsWithStatusZero)
{
    start();
    client.tapKey(XK_Escape);
    const auto status = program->waitFor(deadline(2s));
    ASSERT_TRUE(status) << "still running " << deadline(2s).count() << " ms after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << program->stderrText();
    EXPECT_EQ(program->stdoutText(), "");
    // Plain Xvfb offers no swap control: that one line, and nothing else.
    EXPECT_EQ(program->stderrText(), e2e::unpacedLine);
}

TEST_F(ProgramTest, WindowManagersCloseRequestEndsWithStatusZero)
{
    start(true);
    ASSERT_TRUE(windowManager->waitUntilManaged(client.display(), window, deadline(10s)));
    Process wmctrl({{"/usr/bin/wmctrl", "-c", "swapmeter"}, {{"DISPLAY", server.displayName()}}, {}});
    const auto closed = wmctrl.waitFor(deadline(5s));
    ASSERT_TRUE(closed && closed->exitedWith(0)) << wmctrl.stderrText();
    const auto status = program->waitFor(deadline(3s));
    ASSERT_TRUE(status) << "still running after the close request";
    EXPECT_TRUE(status->exitedWith(0)) << program->stderrText();
    EXPECT_EQ(program->stdoutText(), "");
    EXPECT_EQ(program->stderrText(), e2e::unpacedLine);
}

// Another client destroys the window while frames run. That races the frame
// in progress, whose drawing may meet a window already gone (Mesa then
// reports GL_OUT_OF_MEMORY, which OpenSceneGraph notes), so it is done again
// and again: it must end as a close does every time, with status 0 and
// nothing printed. The moments are spread from 100 to 290 ms into the frame
// loop: before that the race never showed here (0 of 100 runs with the
// program that printed the note), after it 19 of 100 did.
TEST_F(ProgramTest, WindowDestroyedByAnotherClientEndsAsACloseDoesEveryTime)
{
    constexpr int runs = 20;
    int noisy = 0;
    for (int i = 0; i < runs; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        start();
        if (HasFatalFailure())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + i * 10));
        XDestroyWindow(client.display(), window);
        client.sync();
        const auto status = program->waitFor(deadline(3s));
        ASSERT_TRUE(status) << "still running after its window was destroyed";
        EXPECT_TRUE(status->exitedWith(0)) << program->stderrText();
        EXPECT_EQ(program->stdoutText(), "");
        EXPECT_EQ(program->stderrText(), e2e::unpacedLine);
        noisy += !program->stdoutText().empty() || program->stderrText() != e2e::unpacedLine;
    }
    std::cout << noisy << " of " << runs << " runs printed more than the unpaced line\n";
    RecordProperty("noisy_runs", noisy);
}

// Xvfb's screen saver, set to start after 1 s (longer in slower builds) on a connection the test keeps
// (Xvfb forgets the setting when its last client goes), starts over an idle
// client in about that time; the running program suspends it until it ends.
TEST_F(ProgramTest, KeepsTheScreenSaverOffWhileItRuns)
{
    Display* display = client.display();
    int event = 0, error = 0;
    ASSERT_TRUE(XScreenSaverQueryExtension(display, &event, &error)) << "this Xvfb has no MIT-SCREEN-SAVER";
    // Longer where builds start slower: the program must be running before it.
    const int timeoutS = static_cast<int>(std::max<long>(1, deadline(1s).count() / 1000));
    XSetScreenSaver(display, timeoutS, 0, PreferBlanking, AllowExposures);
    const auto saverState = [&] {
        XScreenSaverInfo info{};
        XScreenSaverQueryInfo(display, DefaultRootWindow(display), &info);
        return info.state;
    };
    const auto waitForState = [&](int state, std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (saverState() != state && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(50ms);
        return saverState() == state;
    };
    // The saver works here: on without the program.
    ASSERT_TRUE(waitForState(ScreenSaverOn, deadline(5s))) << "Xvfb's screen saver did not start";
    // As a key would, then the program starts within the timeout.
    XResetScreenSaver(display);
    XSync(display, False);
    start();
    if (HasFatalFailure())
        return;
    // Three timeouts with no input: still off.
    std::this_thread::sleep_for(3 * std::chrono::seconds(timeoutS));
    EXPECT_EQ(saverState(), ScreenSaverOff) << "the screen saver started while the program ran";
    client.tapKey(XK_Escape);
    const auto status = program->waitFor(deadline(2s));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(0)) << program->stderrText();
    // Its suspension ends with it.
    EXPECT_TRUE(waitForState(ScreenSaverOn, deadline(5s))) << "the screen saver stayed suspended after the program";
}

TEST_F(ProgramTest, ScreenIsBlackBehindTheScene)
{
    start();
    const testsupport::Image shot = client.screenshot();
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);
    std::size_t black = 0;
    for (std::uint32_t pixel : shot.pixels)
        black += pixel == 0;
    // The scene may draw a thin line and the overlay; everything else is black.
    EXPECT_GT(black, shot.pixels.size() * 95 / 100);
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {319, 239}, {160, 0}, {160, 239}})
        EXPECT_EQ(shot.at(x, y), 0u) << "at " << x << "," << y;
    client.tapKey(XK_Escape);
    EXPECT_TRUE(program->waitFor(deadline(2s)));
}

// A driver may list its 32-bit ARGB visuals first (the simulated display does
// so on request); a window on one would be translucent under a compositor.
TEST_F(ProgramTest, WindowIsOpaqueWhereTheDriverListsArgbVisualsFirst)
{
    XVisualInfo argb;
    if (!XMatchVisualInfo(client.display(), DefaultScreen(client.display()), 32, TrueColor, &argb))
        GTEST_SKIP() << "this Xvfb offers no 32-bit visual to choose wrongly";
    const std::string logPath = e2e::freshLogPath("simlog", "argb-first");
    program = std::make_unique<Process>(ProcessOptions{{e2e::programPath},
                                                       {{"DISPLAY", server.displayName()},
                                                        {"LD_PRELOAD", e2e::simDisplayPreload()},
                                                        {"SWAPMETER_SIM_LOG", logPath},
                                                        {"SWAPMETER_SIM_ARGB_FIRST", "1"}},
                                                       {}});
    window = client.waitForWindow("swapmeter", deadline(10s));
    ASSERT_NE(window, 0u) << program->stderrText();
    const auto log = simdisplay::waitForSimLog(
        logPath, [](const simdisplay::SimLog& log) { return !log.swaps.empty(); }, deadline(10s));
    ASSERT_TRUE(log) << program->stderrText();
    ASSERT_FALSE(log->configLists.empty()) << "the program chose no config through glXChooseFBConfig";
    ASSERT_EQ(log->configLists.front().firstDepth, 32) << "the driver's list did not begin with an ARGB visual";

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(client.display(), window, &attributes));
    EXPECT_EQ(attributes.depth, 24);
    client.tapKey(XK_Escape);
    const auto status = program->waitFor(deadline(2s));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(0)) << program->stderrText();
}

// ---- hostile standard streams ----

struct StreamsCase {
    const char* name;
    std::vector<int> closedFds;
    bool stderrToUnreadPipe;
};

void PrintTo(const StreamsCase& c, std::ostream* os) { *os << c.name; }

class StandardStreams : public ProgramTest, public testing::WithParamInterface<StreamsCase> {};

// A closed fd 2 once became the X connection, so the one line went into the
// protocol stream and the program hung; a pipe nobody reads raised SIGPIPE.
// Either way it must run, draw and end on Escape.
TEST_P(StandardStreams, NeitherHangNorKillTheProgram)
{
    const StreamsCase& c = GetParam();
    ProcessOptions options{{e2e::programPath}, {{"DISPLAY", server.displayName()}}, {}};
    options.closedFds = c.closedFds;
    options.stderrToUnreadPipe = c.stderrToUnreadPipe;
    program = std::make_unique<Process>(options);
    ASSERT_NE(client.waitForWindow("swapmeter", deadline(10s)), 0u);
    // Its line is printed before the first frame: a drawn line shows it got past it.
    const auto drawn = [&] {
        for (std::uint32_t pixel : client.screenshot().pixels)
            if (pixel != 0)
                return true;
        return false;
    };
    const auto until = std::chrono::steady_clock::now() + deadline(10s);
    while (!drawn() && program->running() && std::chrono::steady_clock::now() < until)
        client.sync();
    ASSERT_TRUE(program->running()) << "ended before Escape";
    ASSERT_TRUE(drawn()) << "nothing drawn: stuck before its first frame";
    client.tapKey(XK_Escape);
    const auto status = program->waitFor(deadline(2s));
    ASSERT_TRUE(status) << "Escape did not end it";
    EXPECT_FALSE(status->signal) << "killed by signal " << status->signal.value_or(0);
    EXPECT_TRUE(status->exitedWith(0));
}

INSTANTIATE_TEST_SUITE_P(Streams, StandardStreams,
                         testing::Values(StreamsCase{"stderrClosed", {2}, false},
                                         StreamsCase{"allThreeClosed", {0, 1, 2}, false},
                                         StreamsCase{"stderrNobodyReads", {}, true}),
                         testing::PrintToStringParamName());

// ---- a lost server, under its own name or another ----

struct LostServerCase {
    const char* name;
    bool throughSymlink; // started under another name
};

void PrintTo(const LostServerCase& c, std::ostream* os) { *os << c.name; }

class LostServer : public ProgramTest, public testing::WithParamInterface<LostServerCase> {};

TEST_P(LostServer, EndsWithAMessageAndAFailureStatus)
{
    std::string path = e2e::programPath;
    if (GetParam().throughSymlink) {
        // Messages name the program, not whatever it was started as.
        path = testsupport::scratchDirectory() + "/renamed-meter-" + std::to_string(getpid());
        unlink(path.c_str());
        ASSERT_EQ(symlink(e2e::programPath, path.c_str()), 0);
    }
    program = std::make_unique<Process>(ProcessOptions{{path}, {{"DISPLAY", server.displayName()}}, {}});
    ASSERT_TRUE(program->waitForStderr(e2e::unpacedLine, deadline(10s))) << program->stderrText();
    clientConnection.reset(); // the test's own connection would go down with the server
    server.kill();
    const auto status = program->waitFor(deadline(2s));
    ASSERT_TRUE(status) << "still running " << deadline(2s).count() << " ms after its X server died";
    EXPECT_TRUE(status->exitCode && *status->exitCode != 0) << "a lost server must not look like success";
    EXPECT_FALSE(status->signal) << "killed by signal " << status->signal.value_or(0);
    EXPECT_EQ(program->stderrText(), std::string(e2e::unpacedLine) + "swapmeter: lost the connection to X server '" +
                                         server.displayName() + "'\n");
    EXPECT_EQ(program->stdoutText(), "");
}

INSTANTIATE_TEST_SUITE_P(Names, LostServer,
                         testing::Values(LostServerCase{"ownName", false}, LostServerCase{"throughASymlink", true}),
                         testing::PrintToStringParamName());

// ---- a connection the server refuses at its client limit: one line, status 1 ----

// (A refusal for want of authorization is a row of the no-display table.)
struct RefusalCase {
    const char* name;
    int connectionsLeft; // the server is filled up to these
    const char* line;    // {display} is the server's name
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedConnection : public ProgramTest, public testing::WithParamInterface<RefusalCase> {};

// The server says why it refuses, which libxcb would print bare before the
// program's line; the program's one line says it instead. A keyboard thread
// that cannot get its connection ends it too: nothing could end it otherwise.
TEST_P(RefusedConnection, EndsWithOneLineInTheServersWords)
{
    const RefusalCase& c = GetParam();
    XvfbServer refusing(160, 120, {"-maxclients", "64"});
    std::vector<Display*> held;
    while (Display* display = XOpenDisplay(refusing.displayName().c_str()))
        held.push_back(display);
    ASSERT_GT(held.size(), static_cast<std::size_t>(c.connectionsLeft));
    for (int i = 0; i < c.connectionsLeft; ++i) {
        XCloseDisplay(held.back());
        held.pop_back();
    }

    Process refused({{e2e::programPath}, {{"DISPLAY", refusing.displayName()}}, {}});
    const auto status = refused.waitFor(deadline(10s));
    for (Display* display : held)
        XCloseDisplay(display);
    ASSERT_TRUE(status) << "still running without a connection";
    EXPECT_TRUE(status->exitedWith(1)) << refused.stderrText();
    std::string line = c.line;
    line.replace(line.find("{display}"), 9, refusing.displayName());
    EXPECT_EQ(refused.stderrText(), line);
    EXPECT_EQ(refused.stdoutText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedConnection,
    testing::Values(RefusalCase{"windowsConnection", 0,
                                "swapmeter: cannot open X display '{display}': the server refused the "
                                "connection: Maximum number of clients reached\n"},
                    RefusalCase{"keyboardsConnection", 1,
                                "swapmeter: cannot open the keyboard's connection to X display '{display}': "
                                "the server refused the connection: Maximum number of clients reached\n"}),
    testing::PrintToStringParamName());

struct LimitCase {
    const char* name;
    unsigned long openFiles;
    const char* says; // a part of the line
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class DescriptorLimit : public ProgramTest, public testing::WithParamInterface<LimitCase> {};

// With 4 the GL driver's descriptor is the one missing, with 5 the keyboard
// thread's, with 6 the font lookup's: too few for the three the program's
// output relay takes, which it then does without. From 7 the relay has its
// three, and the same order begins again: the GL driver's at 7; with 9 to 12
// the font lookup would have too few for fontconfig, which would use another
// font or none, saying so in its own words. The message names the limit
// either way, not a missing visual or font.
TEST_P(DescriptorLimit, EndsWithOneLineNamingIt)
{
    if (SWAPMETER_SANITIZED)
        GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own";
    const LimitCase& c = GetParam();
    ProcessOptions options{{e2e::programPath}, {{"DISPLAY", server.displayName()}}, {}};
    options.openFileLimit = c.openFiles;
    Process limited(options);
    const auto status = limited.waitFor(deadline(10s));
    ASSERT_TRUE(status) << "still running with " << c.openFiles << " descriptors";
    EXPECT_TRUE(status->exitedWith(1)) << limited.stderrText();
    const std::string text = limited.stderrText();
    EXPECT_EQ(text.rfind("swapmeter: ", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "more than one line: " << text;
    EXPECT_EQ(limited.stdoutText(), "");
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, DescriptorLimit,
    testing::Values(LimitCase{"four", 4, "no file descriptor left (this process may open 4)"},
                    LimitCase{"five", 5, "no file descriptor left (this process may open 5)"},
                    LimitCase{"noneForTheFontLookup", 6,
                              "cannot look up the font 'arial.ttf' with fontconfig: no file descriptor left (this "
                              "process may open 6)"},
                    LimitCase{"sevenWithTheOutputRelay", 7, "no file descriptor left (this process may open 7)"},
                    LimitCase{"tooFewForTheFontLookup", 11,
                              "cannot look up the font 'arial.ttf' with fontconfig: only 2 file descriptors left "
                              "(this process may open 11)"}),
    testing::PrintToStringParamName());

// An authority file with one MIT-MAGIC-COOKIE-1 entry for every display (family
// FamilyWild, no address, no number), as xauth writes it.
std::string writeAuthority(const std::string& name, unsigned char cookieByte)
{
    const std::string path = testsupport::scratchDirectory() + "/" + name + "-" + std::to_string(getpid());
    const auto counted = [](const std::string& bytes) {
        return std::string{static_cast<char>(bytes.size() >> 8), static_cast<char>(bytes.size() & 0xFF)} + bytes;
    };
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << std::string("\xFF\xFF", 2) << counted("") << counted("") << counted("MIT-MAGIC-COOKIE-1")
         << counted(std::string(16, static_cast<char>(cookieByte)));
    return path;
}

// A server of the test's own that lets in only the holders of its cookie, and
// what the program's XAUTHORITY holds for it.
enum class Guarded {
    no,          // no such server: the environment alone
    wrongCookie, // another cookie
    noCookie,    // a file that does not exist: no cookie at all
};

struct DisplayCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> setEnv;
    std::vector<std::string> unsetEnv;
    const char* message; // {display}: the guarded server's name
    Guarded guarded = Guarded::no;
};

void PrintTo(const DisplayCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoDisplayTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(NoDisplayTest, EndsWithStatusOneAndOneClearLine)
{
    const DisplayCase& c = GetParam();
    auto setEnv = c.setEnv;
    std::string message = c.message;
    std::unique_ptr<XvfbServer> guarded;
    if (c.guarded != Guarded::no) {
        const std::vector<std::string> authority = {"-auth", writeAuthority("cookie", 0x5A)};
        guarded = std::make_unique<XvfbServer>(160, 120, authority);
        setEnv.emplace_back("DISPLAY", guarded->displayName());
        setEnv.emplace_back("XAUTHORITY", c.guarded == Guarded::wrongCookie
                                              ? writeAuthority("wrong-cookie", 0xA5)
                                              : testsupport::scratchDirectory() + "/no-such-authority");
        message.replace(message.find("{display}"), 9, guarded->displayName());
    }
    Process program({{e2e::programPath}, setEnv, c.unsetEnv});
    const auto status = program.waitFor(deadline(5s));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(1));
    EXPECT_EQ(program.stderrText(), message);
    EXPECT_EQ(program.stdoutText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Display, NoDisplayTest,
    testing::Values(
        DisplayCase{"unset", {}, {"DISPLAY"}, "swapmeter: DISPLAY is not set: there is no X display to open\n"},
        DisplayCase{"empty", {{"DISPLAY", ""}}, {}, "swapmeter: DISPLAY is not set: there is no X display to open\n"},
        DisplayCase{"noServer",
                    {{"DISPLAY", ":4093"}},
                    {},
                    "swapmeter: cannot open X display ':4093': is an X server running there?\n"},
        DisplayCase{"malformed",
                    {{"DISPLAY", "not a display"}},
                    {},
                    "swapmeter: cannot open X display 'not a display': is an X server running there?\n"},
        // The server's reason, in the program's line, and nothing from Xlib.
        DisplayCase{"refusedForAWrongCookie",
                    {},
                    {},
                    "swapmeter: cannot open X display '{display}': the server refused the connection: Invalid "
                    "MIT-MAGIC-COOKIE-1 key (check that XAUTHORITY names the server's authority file, or that xhost "
                    "lets this user in)\n",
                    Guarded::wrongCookie},
        DisplayCase{"refusedForNoCookie",
                    {},
                    {},
                    "swapmeter: cannot open X display '{display}': the server refused the connection: Authorization "
                    "required, but no authorization protocol specified (check that XAUTHORITY names the server's "
                    "authority file, or that xhost lets this user in)\n",
                    Guarded::noCookie}),
    testing::PrintToStringParamName());

} // namespace
