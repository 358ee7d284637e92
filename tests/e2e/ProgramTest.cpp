// The real program on a private Xvfb: how it ends (Escape, the window
// manager's close request, a destroyed window, no display, no way to listen
// to the keyboard; a lost server is FaultTest's), what it shows, and that
// hostile standard streams neither hang nor kill it.

// Before any X11 header: Xlib defines Bool, None and Status as macros.
#include <gtest/gtest.h>

#include "ProgramUnderTest.h"

#include <MuteServer.h>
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
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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
    XClient client{server.displayName()};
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

// Every limit too low to start ends it with one line naming the limit, from 4
// (the standard streams and the window's X connection take 0 to 3) up to one
// that is enough. Which descriptor is the one missing depends on what the
// libraries keep (the GL driver's, the keyboard thread's; Mesa 25 one more
// than Mesa 22), so the limits are not fixed here: the first at which the font
// lookup is reached is what the process really holds by then, and there the
// lookup finds none left for fontconfig, at the next ones too few (it would use
// another font or none, saying so in its own words), and with the 4 it needs the
// program runs. The output relay takes three descriptors where it finds them,
// and does without where it does not, so the same order comes twice: once
// without the relay, once with it. The line names the limit, not a missing
// visual or font.
TEST_F(ProgramTest, EveryTooLowDescriptorLimitEndsWithOneLineNamingIt)
{
    if (SWAPMETER_SANITIZED)
        GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own";
    constexpr unsigned long fontLookupNeeds = 4;
    const std::string lookup = "cannot look up the font 'arial.ttf' with fontconfig: ";
    unsigned long lookupReachedAt = 0; // where the lookup was last reached; 0: not now
    for (unsigned long limit = 4;; ++limit) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        ASSERT_LT(limit, 64u) << "still no font lookup or no start";
        ProcessOptions options{{e2e::programPath}, {{"DISPLAY", server.displayName()}}, {}};
        options.openFileLimit = limit;
        Process limited(options);
        if (lookupReachedAt != 0 && limit == lookupReachedAt + fontLookupNeeds) {
            EXPECT_TRUE(limited.waitForStderr(e2e::unpacedLine, deadline(10s)))
                << "not in its frame loop with enough for the font lookup: " << limited.stderrText();
            break;
        }
        const auto status = limited.waitFor(deadline(10s));
        ASSERT_TRUE(status) << "still running";
        EXPECT_TRUE(status->exitedWith(1)) << limited.stderrText();
        const std::string text = limited.stderrText();
        EXPECT_EQ(text.rfind("swapmeter: ", 0), 0u) << text;
        EXPECT_EQ(text.find('\n'), text.size() - 1) << "more than one line: " << text;
        EXPECT_EQ(limited.stdoutText(), "");
        // The output relay takes three once they are there, which moves every
        // step after it up by three: the lookup is reached anew.
        const bool atLookup = text.find(lookup) != std::string::npos;
        if (!atLookup)
            lookupReachedAt = 0;
        else if (lookupReachedAt == 0)
            lookupReachedAt = limit;
        const unsigned long left = lookupReachedAt != 0 ? limit - lookupReachedAt : 0;
        const std::string says = (lookupReachedAt != 0 ? lookup : std::string()) +
                                 (left == 0   ? std::string("no file descriptor left")
                                  : left == 1 ? std::string("only 1 file descriptor left")
                                              : "only " + std::to_string(left) + " file descriptors left") +
                                 " (this process may open " + std::to_string(limit) + ")";
        EXPECT_NE(text.find(says), std::string::npos) << text;
    }
}

struct SignalCase {
    const char* name;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class EndingSignal : public ProgramTest, public testing::WithParamInterface<SignalCase> {};

// Ctrl+C, kill and a closed terminal end it as they end any program: by the
// signal, so the shell reports 128 and its number, at once and silently.
TEST_P(EndingSignal, EndsItAtOnceByThatSignal)
{
    start();
    if (HasFatalFailure())
        return;
    program->signal(GetParam().signal);
    const auto status = program->waitFor(deadline(1s));
    ASSERT_TRUE(status) << "still running 1 s after the signal";
    EXPECT_EQ(status->signal, GetParam().signal);
    EXPECT_EQ(program->stderrText(), e2e::unpacedLine);
    EXPECT_EQ(program->stdoutText(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         testing::Values(SignalCase{"interrupt", SIGINT}, SignalCase{"terminate", SIGTERM},
                                         SignalCase{"hangUp", SIGHUP}),
                         testing::PrintToStringParamName());

struct AddressSpaceCase {
    const char* name;
    unsigned long long mebibytes;
};

void PrintTo(const AddressSpaceCase& c, std::ostream* os) { *os << c.name; }

class AddressSpaceLimit : public ProgramTest, public testing::WithParamInterface<AddressSpaceCase> {};

// Mesa's software rasterizer maps memory for a thread per core and, from
// 400 MB to 2 GB of address space (ulimit -v), crashed in context creation;
// the program runs it with the threads that fit, so it draws, and Escape ends it.
TEST_P(AddressSpaceLimit, RunsAndEndsOnEscape)
{
    if (SWAPMETER_SANITIZED)
        GTEST_SKIP() << "a sanitizer's runtime maps terabytes of shadow memory";
    const AddressSpaceCase& c = GetParam();
    ProcessOptions options{{e2e::programPath}, {{"DISPLAY", server.displayName()}}, {"LP_NUM_THREADS"}};
    options.addressSpaceLimit = c.mebibytes * 1024 * 1024;
    Process limited(options);
    window = client.waitForWindow("swapmeter", deadline(10s));
    ASSERT_NE(window, 0u) << limited.stderrText();
    ASSERT_TRUE(limited.waitForStderr(e2e::unpacedLine, deadline(10s))) << limited.stderrText();
    client.tapKey(XK_Escape);
    const auto status = limited.waitFor(deadline(5s));
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << "signal " << status->signal.value_or(0) << ": " << limited.stderrText();
    EXPECT_EQ(limited.stderrText(), e2e::unpacedLine);
}

INSTANTIATE_TEST_SUITE_P(Limits, AddressSpaceLimit,
                         testing::Values(AddressSpaceCase{"mib600", 600}, AddressSpaceCase{"mib1000", 1000},
                                         AddressSpaceCase{"mib1500", 1500}, AddressSpaceCase{"mib2000", 2000}),
                         testing::PrintToStringParamName());

// A fontconfig configuration whose one font folder holds the system's match
// for Arial, cached, then swapped for something that is not a regular file
// with the folder's time kept: fontconfig trusts its cache and names it.
std::string configWithSwappedFont(const char* kind)
{
    namespace fs = std::filesystem;
    const fs::path root = testsupport::scratchDirectory() + "/swapped-font-" + kind + "-" + std::to_string(getpid());
    fs::remove_all(root);
    fs::create_directories(root / "fonts");
    std::string system;
    std::string standIn; // Arial's stand-in, as the system's metric aliases name it
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Arial"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
            system = reinterpret_cast<const char*>(file);
            standIn = reinterpret_cast<const char*>(family);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    if (system.empty())
        throw std::runtime_error("fontconfig has no font for Arial");
    const fs::path font = root / "fonts" / "arial.ttf";
    fs::copy_file(system, font);
    const fs::path config = root / "fonts.conf";
    std::ofstream(config) << "<fontconfig><dir>" << (root / "fonts").string() << "</dir><cachedir>"
                          << (root / "cache").string() << "</cachedir><alias binding=\"same\"><family>Arial</family>"
                          << "<accept><family>" << standIn << "</family></accept></alias></fontconfig>\n";
    FcConfig* caching = FcConfigCreate();
    if (!FcConfigParseAndLoad(caching, reinterpret_cast<const FcChar8*>(config.c_str()), FcTrue) ||
        !FcConfigBuildFonts(caching))
        throw std::runtime_error("cannot cache " + config.string());
    FcConfigDestroy(caching);
    const fs::file_time_type folderTime = fs::last_write_time(root / "fonts");
    fs::remove(font);
    if (std::string(kind) == "fifo") {
        if (mkfifo(font.c_str(), 0644) != 0)
            throw std::runtime_error("cannot make a FIFO");
    } else {
        fs::create_symlink("/dev/zero", font);
    }
    fs::last_write_time(root / "fonts", folderTime);
    return config.string();
}

struct SwappedFontCase {
    const char* name;
    const char* kind;
    const char* says;
};

void PrintTo(const SwappedFontCase& c, std::ostream* os) { *os << c.name; }

class SwappedFont : public ProgramTest, public testing::WithParamInterface<SwappedFontCase> {};

// The font reader would wait for ever in its open (a FIFO) or read without
// end (a device); the program says which file it is and ends instead.
TEST_P(SwappedFont, EndsWithOneLineNamingTheFile)
{
    const SwappedFontCase& c = GetParam();
    const std::string config = configWithSwappedFont(c.kind);
    Process program({{e2e::programPath}, {{"DISPLAY", server.displayName()}, {"FONTCONFIG_FILE", config}}, {}});
    const auto status = program.waitFor(deadline(10s));
    ASSERT_TRUE(status) << "hung: still running with its font swapped for a " << c.kind;
    EXPECT_TRUE(status->exitedWith(1)) << program.stderrText();
    const std::string font = std::filesystem::path(config).parent_path().string() + "/fonts/arial.ttf";
    EXPECT_EQ(program.stderrText(),
              "swapmeter: cannot read the font '" + font + "' found for 'arial.ttf': " + c.says + "\n");
    EXPECT_EQ(program.stdoutText(), "");
}

INSTANTIATE_TEST_SUITE_P(Files, SwappedFont,
                         testing::Values(SwappedFontCase{"fifo", "fifo", "it is not a regular file"},
                                         SwappedFontCase{"device", "device", "it is not a regular file"}),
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
    endless,     // a device that never ends (/dev/zero), which libXau reads to its end
};

// A server that takes the connection and never completes its setup.
enum class Mute {
    no,
    listening,  // it never reads
    cutShort,   // it sends the first bytes of a setup reply and no more
};

struct DisplayCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> setEnv;
    std::vector<std::string> unsetEnv;
    const char* message; // {display}: the guarded or mute server's name
    Guarded guarded = Guarded::no;
    Mute mute = Mute::no;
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
        setEnv.emplace_back("XAUTHORITY", c.guarded == Guarded::wrongCookie ? writeAuthority("wrong-cookie", 0xA5)
                                          : c.guarded == Guarded::endless
                                              ? "/dev/zero"
                                              : testsupport::scratchDirectory() + "/no-such-authority");
        message.replace(message.find("{display}"), 9, guarded->displayName());
    }
    std::unique_ptr<testsupport::MuteServer> mute;
    if (c.mute != Mute::no) {
        using Behaviour = testsupport::MuteServer::Behaviour;
        // A successful setup reply's first bytes: success, unused, protocol 11.
        mute = c.mute == Mute::listening ? testsupport::MuteServer::xDisplay(Behaviour::listenOnly)
                                         : testsupport::MuteServer::xDisplay(Behaviour::sendAndGoQuiet,
                                                                             std::string("\x01\x00\x0b\x00", 4));
        setEnv.emplace_back("DISPLAY", mute->displayName());
        message.replace(message.find("{display}"), 9, mute->displayName());
    }
    Process program({{e2e::programPath}, setEnv, c.unsetEnv});
    // A server that does not answer is waited for 5 s, no more.
    const auto status = program.waitFor(deadline(6s));
    ASSERT_TRUE(status) << "hung: still running after 6 s";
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
                    Guarded::noCookie},
        // Waits that would not end without a bound.
        DisplayCase{"serverNeverAnswers",
                    {},
                    {},
                    "swapmeter: cannot open X display '{display}': the server accepted the connection but did not "
                    "complete its setup within 5 s (is it stopped?)\n",
                    Guarded::no,
                    Mute::listening},
        DisplayCase{"setupCutShort",
                    {},
                    {},
                    "swapmeter: cannot open X display '{display}': the server accepted the connection but did not "
                    "complete its setup within 5 s (is it stopped?)\n",
                    Guarded::no,
                    Mute::cutShort},
        DisplayCase{"authorityFileNeverEnds",
                    {},
                    {},
                    "swapmeter: cannot open X display '{display}': the authority file XAUTHORITY names ('/dev/zero') "
                    "is not a regular file, and reading it did not end within 5 s\n",
                    Guarded::endless}),
    testing::PrintToStringParamName());

} // namespace
