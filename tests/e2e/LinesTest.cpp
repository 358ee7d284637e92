// What reaches the user of text the program did not write: a library's lines
// as the program's (those it writes before main too), an outside reason's
// control characters escaped, a huge value cut, and a stderr nobody reads,
// which neither slows the frames nor holds the program at its end.

#include "ProgramUnderTest.h"

#include <Process.h>
#include <RuntimeDirectory.h>
#include <SimLog.h>
#include <TestTime.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// A pipe whose reader never reads, full already: a write to it blocks.
class FullPipe {
public:
    FullPipe()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        reader = ends[0];
        writer = ends[1];
        const std::string block(4096, 'x');
        while (write(writer, block.data(), block.size()) > 0) {
        }
        // The program's writes must block, as they would on a real pipe.
        fcntl(writer, F_SETFL, 0);
    }
    ~FullPipe()
    {
        close(reader);
        close(writer);
    }
    int reader = -1, writer = -1;
};

// Fontconfig's own complaint about its configuration comes as the program's line.
// Until its window shows and it has drawn, then Escape: it ends with status 0.
void runUntilEscape(Process& program, XClient& client)
{
    ASSERT_NE(client.waitForWindow("swapmeter", deadline(10s)), 0u) << program.stderrText();
    ASSERT_TRUE(program.waitForStderr(e2e::unpacedLine, deadline(10s))) << program.stderrText();
    client.tapKey(XK_Escape);
    const auto status = program.waitFor(deadline(5s));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(0)) << program.stderrText();
}

TEST(LibraryLines, FontconfigsComplaintIsOneOfTheProgramsLines)
{
    XvfbServer server(320, 240);
    XClient client(server.displayName());
    Process program(ProcessOptions{{e2e::programPath},
                                   {{"DISPLAY", server.displayName()}, {"FONTCONFIG_FILE", "/nonexistent"}},
                                   {"LD_PRELOAD", "OSG_NOTIFY_LEVEL", "OSGNOTIFYLEVEL"}});
    ASSERT_NO_FATAL_FAILURE(runUntilEscape(program, client));
    EXPECT_EQ(program.stdoutText(), "");
    const std::string text = program.stderrText();
    EXPECT_NE(text.find("swapmeter: Fontconfig: error: Cannot load default config file"), std::string::npos) << text;
    for (const std::string& line : e2e::linesOf(text))
        EXPECT_EQ(line.rfind("swapmeter: ", 0), 0u) << "a bare line: " << line;
}

// A terminal for the program's stdout: what reaches it is read back here.
class Terminal {
public:
    Terminal()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        const char* name = ptsname(master);
        if (name)
            slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        fcntl(master, F_SETFL, O_NONBLOCK);
    }
    ~Terminal()
    {
        closeSlave();
        if (master >= 0)
            close(master);
    }
    // Once the program has it: the master then reads what it wrote, and ends.
    void closeSlave()
    {
        if (slave >= 0)
            close(slave);
        slave = -1;
    }
    std::string text()
    {
        std::string got;
        char buffer[4096];
        ssize_t n;
        while ((n = read(master, buffer, sizeof buffer)) > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        return got;
    }
    int master = -1, slave = -1;
};

struct EarlyLineCase {
    const char* name;
    const char* level;
    bool stdoutTerminal;
    // A line OpenSceneGraph writes while its statics are made, before main.
    const char* line;
};

void PrintTo(const EarlyLineCase& c, std::ostream* out) { *out << c.name; }

class EarlyLibraryLines : public testing::TestWithParam<EarlyLineCase> {};

// OpenSceneGraph notes things before main runs (a level it does not know, its
// notices at INFO), through std::cout and its default handler: they come as
// the program's lines on stderr too, named by it, and stdout, a file or a
// terminal, stays empty.
TEST_P(EarlyLibraryLines, ComeAsTheProgramsLinesAndStdoutStaysEmpty)
{
    const EarlyLineCase& c = GetParam();
    XvfbServer server(320, 240);
    XClient client(server.displayName());
    Terminal terminal;
    ProcessOptions options{{e2e::programPath},
                           {{"DISPLAY", server.displayName()}, {"OSG_NOTIFY_LEVEL", c.level}},
                           {"WAYLAND_DISPLAY", "OSGNOTIFYLEVEL", "LD_PRELOAD"}};
    if (c.stdoutTerminal) {
        ASSERT_GE(terminal.slave, 0) << "no terminal";
        options.stdoutFd = terminal.slave;
    }
    Process program(options);
    terminal.closeSlave();
    ASSERT_NO_FATAL_FAILURE(runUntilEscape(program, client));
    EXPECT_EQ(c.stdoutTerminal ? terminal.text() : program.stdoutText(), "");
    const std::string text = program.stderrText();
    EXPECT_NE(text.find(std::string("swapmeter: OpenSceneGraph: ") + c.line + "\n"), std::string::npos) << text;
    for (const std::string& line : e2e::linesOf(text))
        EXPECT_EQ(line.rfind("swapmeter: ", 0), 0u) << "a bare line: " << line;
}

INSTANTIATE_TEST_SUITE_P(
    Levels, EarlyLibraryLines,
    testing::Values(EarlyLineCase{"unknownLevel", "bogus", false, "Warning: invalid OSG_NOTIFY_LEVEL set (BOGUS)"},
                    EarlyLineCase{"unknownLevelOnATerminal", "bogus", true,
                                  "Warning: invalid OSG_NOTIFY_LEVEL set (BOGUS)"},
                    EarlyLineCase{"info", "INFO", false, "DisplaySettings::NONE"},
                    EarlyLineCase{"infoOnATerminal", "INFO", true, "DisplaySettings::NONE"}),
    testing::PrintToStringParamName());

// OpenSceneGraph at DEBUG_INFO notes several lines every frame; with stderr a
// pipe nobody reads, each line once waited 100 ms for it, and the simulated
// 240 Hz display saw a few frames a second. The frames keep their pace, and
// Escape still ends the program at once.
TEST(LibraryLines, AStderrNobodyReadsDoesNotSlowTheFrames)
{
    XvfbServer server(320, 240);
    XClient client(server.displayName());
    const FullPipe pipe;
    ASSERT_GE(pipe.writer, 0);
    const std::string logPath = e2e::freshLogPath("simlog", "unread-stderr");
    const double hz = 240.0 / testsupport::timeScale();
    ProcessOptions options{{e2e::programPath},
                           {{"DISPLAY", server.displayName()},
                            {"LD_PRELOAD", e2e::simDisplayPreload()},
                            {"SWAPMETER_SIM_LOG", logPath},
                            {"SWAPMETER_SIM_HZ", std::to_string(hz)},
                            {"OSG_NOTIFY_LEVEL", "DEBUG_INFO"}},
                           {"OSGNOTIFYLEVEL"}};
    options.stderrFd = pipe.writer;
    Process program(options);
    ASSERT_NE(client.waitForWindow("swapmeter", deadline(10s)), 0u);
    const auto swapsAfter = [&](std::size_t count) {
        return simdisplay::waitForSimLog(
            logPath, [&](const simdisplay::SimLog& log) { return log.swaps.size() >= count; }, deadline(10s));
    };
    ASSERT_TRUE(swapsAfter(10)) << "no frames";
    // Two seconds of frames: at half the display's rate, 240 of them.
    const auto first = swapsAfter(10);
    const auto firstNs = first->swaps.back().boundaryNs;
    std::this_thread::sleep_for(2s);
    const simdisplay::SimLog log = simdisplay::readSimLog(logPath);
    std::size_t frames = 0;
    for (const auto& swap : log.swaps)
        frames += swap.boundaryNs > firstNs && swap.boundaryNs <= firstNs + 2'000'000'000;
    EXPECT_GE(frames, static_cast<std::size_t>(hz)) << "frames in 2 s at " << hz << " Hz";
    client.tapKey(XK_Escape);
    const auto status = program.waitFor(deadline(3s));
    ASSERT_TRUE(status) << "still running after Escape, its stderr unread";
    EXPECT_TRUE(status->exitedWith(0));
}

// A 100 000-character DISPLAY: its line, cut in the middle, still ends with
// the cause; and with stderr a pipe nobody reads, the program still ends.
TEST(LibraryLines, AHugeValueIsCutAndItsLineNeverHoldsTheProgram)
{
    const std::string display = ":" + std::string(100000, '1');
    Process program(ProcessOptions{{e2e::programPath}, {{"DISPLAY", display}}, {"WAYLAND_DISPLAY"}});
    const auto status = program.waitFor(deadline(5s));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(1));
    const std::string text = program.stderrText();
    ASSERT_EQ(e2e::linesOf(text).size(), 1u) << text.size() << " bytes";
    EXPECT_LE(text.size(), 1100u);
    EXPECT_EQ(text.rfind("swapmeter: cannot open X display ':1111", 0), 0u) << text;
    EXPECT_NE(text.find(" bytes left out … "), std::string::npos) << text;
    EXPECT_NE(text.find("': is an X server running there?\n"), std::string::npos) << text;

    const FullPipe pipe;
    ProcessOptions unread{{e2e::programPath}, {{"DISPLAY", display}}, {"WAYLAND_DISPLAY"}};
    unread.stderrFd = pipe.writer;
    Process held(unread);
    const auto heldStatus = held.waitFor(deadline(3s));
    ASSERT_TRUE(heldStatus) << "still writing its line into a pipe nobody reads";
    EXPECT_TRUE(heldStatus->exitedWith(1));
}

// An X server that refuses every connection with a reason of its choosing,
// on a display number no other server has.
class RefusingServer {
public:
    explicit RefusingServer(std::string reason) : _reason(std::move(reason))
    {
        mkdir("/tmp/.X11-unix", 01777);
        for (int number = 4400; number < 4500 && _listener < 0; ++number) {
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            if (access(path.c_str(), F_OK) == 0)
                continue;
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            path.copy(address.sun_path, sizeof address.sun_path - 1);
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0) {
                _listener = fd;
                _path = path;
                displayName = ":" + std::to_string(number);
            } else {
                close(fd);
            }
        }
        _thread = std::thread([this] { serve(); });
    }
    ~RefusingServer()
    {
        _stop = true;
        shutdown(_listener, SHUT_RDWR);
        _thread.join();
        close(_listener);
        unlink(_path.c_str());
    }

    std::string displayName;

private:
    void serve()
    {
        while (!_stop) {
            const int client = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            // The setup request: 12 bytes, then the authorization's name and data, padded.
            unsigned char head[12];
            if (recv(client, head, sizeof head, MSG_WAITALL) == sizeof head && head[0] == 'l') {
                const std::size_t name = head[6] | head[7] << 8, data = head[8] | head[9] << 8;
                std::vector<unsigned char> rest(((name + 3) & ~3u) + ((data + 3) & ~3u));
                if (!rest.empty())
                    recv(client, rest.data(), rest.size(), MSG_WAITALL);
                const std::size_t padded = (_reason.size() + 3) & ~3u;
                std::string reply = {0, static_cast<char>(_reason.size()), 11, 0, 0, 0,
                                     static_cast<char>(padded / 4), 0};
                reply += _reason + std::string(padded - _reason.size(), '\0');
                send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            close(client);
        }
    }

    std::string _reason;
    std::string _path;
    int _listener = -1;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// The server's reason is quoted in the program's line: its escape sequence and
// bell reach the terminal escaped.
TEST(LibraryLines, ControlCharactersInAServersReasonAreShownEscaped)
{
    const RefusingServer server("go \x1b[2Jaway\a");
    ASSERT_FALSE(server.displayName.empty()) << "no display number free";
    Process program(ProcessOptions{{e2e::programPath}, {{"DISPLAY", server.displayName}}, {"WAYLAND_DISPLAY"}});
    const auto status = program.waitFor(deadline(5s));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(1));
    const std::string text = program.stderrText();
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find('\a'), std::string::npos) << text;
    EXPECT_NE(text.find("the server refused the connection: go \\x1b[2Jaway\\x07"), std::string::npos) << text;
    EXPECT_EQ(e2e::linesOf(text).size(), 1u) << text;
}

} // namespace
