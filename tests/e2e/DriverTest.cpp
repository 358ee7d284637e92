// What the program says of the GL driver it is given, on private Xvfb servers,
// as users meet drivers: Mesa's llvmpipe, zink over lavapipe, indirect GLX,
// a driver that cannot be loaded, and the knobs that change swap behaviour.
// A driver that keeps another interval than the one asked for (Mesa at
// vblank_mode 0, from the environment or from drirc) is said in one line,
// once; a context that cannot draw, a refused indirect one and a driver that
// cannot be loaded each end start-up with one line naming the cause; Mesa's
// own lines come as the program's.

#include "ProgramUnderTest.h"

#include <Process.h>
#include <RuntimeDirectory.h>
#include <SimLog.h>
#include <TestTime.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Env = std::vector<std::pair<std::string, std::string>>;
using testsupport::deadline;
using testsupport::Process;
using testsupport::ProcessOptions;
using testsupport::XClient;
using testsupport::XvfbServer;

// The variables a row may set, unset in every other: the test's own
// environment must not choose the driver or its options.
const std::vector<std::string> driverVariables = {
    "vblank_mode", "LIBGL_ALWAYS_INDIRECT", "LIBGL_ALWAYS_SOFTWARE", "MESA_LOADER_DRIVER_OVERRIDE",
    "GALLIUM_DRIVER", "LIBGL_DRIVERS_PATH", "SWAPMETER_SIM_KEEP_INTERVAL", "SWAPMETER_SIM_EXTENSIONS",
    "OSG_NOTIFY_LEVEL", "OSGNOTIFYLEVEL"};

// The driver variables `env` does not set: the user's must not choose the driver.
std::vector<std::string> unsetDriverVariables(const Env& env)
{
    std::vector<std::string> unset;
    for (const std::string& name : driverVariables) {
        bool set = false;
        for (const auto& [variable, value] : env)
            set = set || variable == name;
        if (!set)
            unset.push_back(name);
    }
    return unset;
}

// zink over lavapipe, Vulkan on the CPU: without a device of its own zink fails.
const Env zink = {{"MESA_LOADER_DRIVER_OVERRIDE", "zink"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}};

Env with(Env env, const Env& more)
{
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

// A HOME whose ~/.drirc holds `drirc` (none when empty), so the user's own
// drirc cannot change a run, and an XDG_RUNTIME_DIR of its own, without which
// lavapipe's window-system code prints a line of its own.
class PrivateHome {
public:
    explicit PrivateHome(const std::string& drirc)
        : path(testsupport::scratchDirectory() + "/driver-home-" + std::to_string(getpid()) + "-" +
               std::to_string(counter++))
    {
        mkdir(path.c_str(), 0700);
        std::ofstream(path + "/.drirc", std::ios::trunc) << drirc;
        if (drirc.empty())
            unlink((path + "/.drirc").c_str());
    }
    Env env() const { return {{"HOME", path}, {"XDG_RUNTIME_DIR", runtime.path()}}; }

    const std::string path;
    testsupport::RuntimeDirectory runtime;

private:
    static inline int counter = 0;
};

const char* const drircVblankOff = R"(<driconf>
  <device>
    <application name="swapmeter" executable="swapmeter">
      <option name="vblank_mode" value="0" />
    </application>
  </device>
</driconf>
)";

// ---- a driver that keeps another interval ----

const std::string fromEnvironment =
    "vblank_mode=0 in the environment overrides it (Mesa's option; unset it to let the program choose)";
const std::string fromConfiguration = "the driver's configuration overrides it (Mesa: vblank_mode in drirc, "
                                      "~/.drirc or /etc/drirc, for this program or for all), or the driver does";
const std::string rateShown = "; the rate shown is the driver's, not that of the interval asked for";

std::string keptByExt(const std::string& cause)
{
    return "swapmeter: the driver keeps swap interval 0, not 1 as asked (glXQueryDrawable(GLX_SWAP_INTERVAL_EXT) "
           "reads 0 after glXSwapIntervalEXT): " +
           cause + rateShown;
}

struct KeptCase {
    const char* name;
    Env env;           // the driver and its options
    bool simulated;    // the simulated display, which keeps interval 0 here
    const char* drirc; // ~/.drirc
    std::string line;  // the one line said, once; empty: none
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class IntervalKept : public testing::TestWithParam<KeptCase> {};

TEST_P(IntervalKept, IsSaidOnceWithItsCauseAndTheProgramRunsOn)
{
    const KeptCase& c = GetParam();
    XvfbServer server(320, 240);
    XClient client(server.displayName());
    const PrivateHome home(c.drirc);
    const std::string logPath = e2e::freshLogPath("simlog", c.name);
    Env env = with(with({{"DISPLAY", server.displayName()}}, home.env()), c.env);
    if (c.simulated)
        env = with(env, {{"LD_PRELOAD", e2e::simDisplayPreload()}, {"SWAPMETER_SIM_LOG", logPath},
                         {"SWAPMETER_SIM_KEEP_INTERVAL", "0"}});
    std::vector<std::string> unset = unsetDriverVariables(env);
    if (!c.simulated)
        unset.push_back("LD_PRELOAD");
    Process program(ProcessOptions{{e2e::programPath}, env, unset});
    ASSERT_NE(client.waitForWindow("swapmeter", deadline(20s)), 0u) << program.stderrText();
    if (!c.line.empty()) {
        ASSERT_TRUE(program.waitForStderr(c.line, deadline(10s))) << program.stderrText();
    }
    // Two more intervals the driver keeps at 0: the case is said already.
    client.tapKey(XK_Down);
    client.tapKey(XK_Down);
    if (c.simulated) {
        EXPECT_TRUE(simdisplay::waitForSimLog(
            logPath, [](const simdisplay::SimLog& log) { return !log.intervals.empty() && log.intervals.back().value == 3; },
            deadline(5s)))
            << "the Downs did not take effect";
    } else {
        std::this_thread::sleep_for(deadline(1s));
    }
    client.tapKey(XK_Escape);
    const auto status = program.waitFor(deadline(5s));
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << program.stderrText();
    EXPECT_EQ(program.stdoutText(), "");

    std::size_t said = 0;
    for (const std::string& line : e2e::linesOf(program.stderrText())) {
        EXPECT_EQ(line.rfind("swapmeter: ", 0), 0u) << "a bare line: " << line;
        if (line == c.line)
            ++said;
        // Mesa's note on the variable that overrides its option, as the program's line.
        else if (line != "swapmeter: Mesa: ATTENTION: default value of option vblank_mode overridden by environment.")
            ADD_FAILURE() << "another line: " << line;
    }
    EXPECT_EQ(said, c.line.empty() ? 0u : 1u) << program.stderrText();
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, IntervalKept,
    testing::Values(
        KeptCase{"zinkKeepsWhatIsAsked", zink, false, "", ""},
        KeptCase{"zinkVblankModeInTheEnvironment", with(zink, {{"vblank_mode", "0"}}), false, "",
                 keptByExt(fromEnvironment)},
        KeptCase{"zinkVblankModeInDrirc", zink, false, drircVblankOff, keptByExt(fromConfiguration)},
        KeptCase{"simulatedInTheEnvironment", {{"vblank_mode", "0"}}, true, "", keptByExt(fromEnvironment)},
        KeptCase{"simulatedInTheConfiguration", {}, true, "", keptByExt(fromConfiguration)},
        // Only GLX_MESA_swap_control, whose setter refuses what it does not keep.
        KeptCase{"simulatedMesaRefuses",
                 {{"SWAPMETER_SIM_EXTENSIONS", "GLX_MESA_swap_control"}},
                 true,
                 "",
                 "swapmeter: the driver refused swap interval 1 (glXSwapIntervalMESA failed) and keeps 0 "
                 "(glXGetSwapIntervalMESA): " +
                     fromConfiguration + rateShown}),
    testing::PrintToStringParamName());

// ---- a context that cannot be had or cannot draw ----

struct ContextCase {
    const char* name;
    Env env;
    std::vector<std::string> serverArguments;
    unsigned long addressSpaceMiB; // 0: no limit
    std::vector<std::string> says; // parts of the one line, in order; {display}: the server's name
    // Why a release may not show the case, for a skip: its Mesa ignores the
    // variable (the program runs), or its server dies of the request.
    const char* notEverywhere = nullptr;
};

void PrintTo(const ContextCase& c, std::ostream* os) { *os << c.name; }

class ContextFailure : public testing::TestWithParam<ContextCase> {};

TEST_P(ContextFailure, EndsStartUpWithOneLineNamingTheCause)
{
    const ContextCase& c = GetParam();
    // Mesa's own failing paths: under AddressSanitizer its driver loader leaks
    // what it loaded and its indirect GLX reads past the server's version
    // string, each reported as this process's fault.
    if (SWAPMETER_SANITIZED)
        GTEST_SKIP() << "Mesa's failing driver paths have faults of their own under a sanitizer; the plain build runs "
                        "these";
    XvfbServer server(320, 240, c.serverArguments);
    const PrivateHome home("");
    Env env = with(with({{"DISPLAY", server.displayName()}}, home.env()), c.env);
    std::vector<std::string> unset = unsetDriverVariables(env);
    unset.push_back("LD_PRELOAD");
    ProcessOptions options{{e2e::programPath}, env, unset};
    if (c.addressSpaceMiB)
        options.addressSpaceLimit = c.addressSpaceMiB << 20;
    Process program(options);
    const auto status = program.waitFor(deadline(c.notEverywhere ? 5s : 20s));
    if (c.notEverywhere && (!status || program.stderrText().find("lost the connection to X server") != std::string::npos))
        GTEST_SKIP() << c.notEverywhere << ": " << program.stderrText();
    ASSERT_TRUE(status) << "still running: " << program.stderrText();
    EXPECT_TRUE(status->exitedWith(1)) << program.stderrText();
    EXPECT_EQ(program.stdoutText(), "");
    const std::string text = program.stderrText();
    ASSERT_EQ(e2e::linesOf(text).size(), 1u) << text;
    EXPECT_EQ(text.rfind("swapmeter: ", 0), 0u) << text;
    std::size_t at = 0;
    for (std::string part : c.says) {
        if (const auto placeholder = part.find("{display}"); placeholder != std::string::npos)
            part.replace(placeholder, 9, server.displayName());
        const auto found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << "'" << part << "' not in: " << text;
        at = found + part.size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, ContextFailure,
    testing::Values(
        // What ssh -X users may be given, on a server without +iglx.
        ContextCase{"indirectRefused",
                    {{"LIBGL_ALWAYS_INDIRECT", "1"}},
                    {},
                    0,
                    {"swapmeter: cannot make an OpenGL context current on X display '{display}': ",
                     ": the server refuses indirect GLX, which LIBGL_ALWAYS_INDIRECT asks for (unset it, or start the "
                     "X server with +iglx)\n"}},
        // With +iglx the context is made, and draws nothing.
        ContextCase{"indirectCannotDraw",
                    {{"LIBGL_ALWAYS_INDIRECT", "1"}},
                    {"+iglx"},
                    0,
                    {"swapmeter: the OpenGL context on X display '{display}' cannot draw: its renderer (which has "
                     "no name) reports no GL version (it is an indirect GLX context, which LIBGL_ALWAYS_INDIRECT "
                     "asks for: unset it)\n"},
                    "Debian 13's Xvfb dies when an indirect context is made"},
        ContextCase{"zinkWithoutADevice",
                    {{"MESA_LOADER_DRIVER_OVERRIDE", "zink"}},
                    {},
                    0,
                    {"swapmeter: cannot load the OpenGL driver 'zink' for X display '{display}': "}},
        ContextCase{"driverMissing",
                    {{"LIBGL_DRIVERS_PATH", "/nonexistent"}},
                    {},
                    0,
                    {"swapmeter: cannot load the OpenGL driver '", "' for X display '{display}': ", "/nonexistent"},
                    "Mesa 25 (Debian 13) loads its drivers without LIBGL_DRIVERS_PATH"},
        ContextCase{"galliumDriverBogus",
                    {{"GALLIUM_DRIVER", "bogus"}},
                    {},
                    0,
                    {"swapmeter: cannot load the OpenGL driver '", "' for X display '{display}': "}},
        // The driver missing on a +iglx server: Mesa falls back to indirect GLX, which draws nothing.
        ContextCase{"driverMissingOnAnIndirectServer",
                    {{"LIBGL_DRIVERS_PATH", "/nonexistent"}},
                    {"+iglx"},
                    0,
                    {"swapmeter: cannot load the OpenGL driver '", "' for X display '{display}': ", "/nonexistent"},
                    "Mesa 25 (Debian 13) loads its drivers without LIBGL_DRIVERS_PATH"},
        ContextCase{"addressSpace200MiB",
                    {},
                    {},
                    200,
                    {"swapmeter: cannot load the OpenGL driver", " for X display '{display}': ",
                     "(this process may use only 200 MiB of address space, ulimit -v: too little to load the "
                     "driver)\n"}}),
    testing::PrintToStringParamName());

} // namespace
