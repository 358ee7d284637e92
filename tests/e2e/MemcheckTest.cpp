// The real program under valgrind's memcheck for a short session (start, f, a
// few Up and Down, Escape) on the simulated display: no invalid read or write,
// no definite leak, apart from the third-party ones
// tests/sanitizers/valgrind.supp names.

#include "ProgramUnderTest.h"

#include <Process.h>
#include <SimLog.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using simdisplay::SimLog;

// Under memcheck a frame takes a large part of a second: waits are long, but
// each ends as soon as what it waits for shows in the display's log.
constexpr auto underMemcheck = 120s;

TEST(Memcheck, ShortSessionHasNoMemoryErrorsAndNoDefiniteLeaks)
{
    if (SWAPMETER_SANITIZED)
        GTEST_SKIP() << "valgrind cannot run a sanitizer build";
    if (access(SWAPMETER_VALGRIND, X_OK) != 0)
        GTEST_SKIP() << SWAPMETER_VALGRIND " is not installed";

    testsupport::XvfbServer server(320, 240);
    testsupport::XClient client(server.displayName());
    const std::string logPath = e2e::freshLogPath("memcheck", "session");
    // --error-exitcode tells memcheck's findings from the program's own status.
    testsupport::Process program({{SWAPMETER_VALGRIND, "--error-exitcode=42", "--leak-check=full",
                                   "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
                                   "--keep-debuginfo=yes", "--suppressions=" SWAPMETER_VALGRIND_SUPPRESSIONS,
                                   e2e::programPath},
                                  {{"DISPLAY", server.displayName()},
                                   {"LD_PRELOAD", e2e::simDisplayPreload()},
                                   {"SWAPMETER_SIM_LOG", logPath},
                                   {"SWAPMETER_SIM_HZ", "240"}},
                                  {}});
    const auto waitForLog = [&](const std::function<bool(const SimLog&)>& done) {
        return simdisplay::waitForSimLog(logPath, done, underMemcheck).has_value();
    };
    const auto interval = [](const SimLog& log) { return log.intervals.empty() ? 0 : log.intervals.back().value; };
    // `frames` more swaps: what the keys before them changed has been drawn.
    const auto drawn = [&](std::size_t frames) {
        const std::size_t now = simdisplay::readSimLog(logPath).swaps.size();
        return waitForLog([&](const SimLog& log) { return log.swaps.size() >= now + frames; });
    };

    ASSERT_NE(client.waitForWindow("swapmeter", underMemcheck), 0u) << program.stderrText();
    ASSERT_TRUE(waitForLog([](const SimLog& log) { return log.swaps.size() >= 3; })) << program.stderrText();
    // Each arrow's effect shows in the log; keys are handled in order, so an
    // f before an arrow has been handled once the arrow's effect shows.
    struct Step {
        unsigned long keysym;
        std::int64_t intervalAfter; // 0: no change to wait for
    };
    const Step steps[] = {{XK_f, 0}, {XK_Down, 2}, {XK_Down, 3}, {XK_Up, 2}, {XK_f, 0}, {XK_Up, 1}, {XK_Up, 0}};
    for (const Step& step : steps) {
        client.tapKey(step.keysym);
        if (step.intervalAfter == 0)
            continue;
        ASSERT_TRUE(waitForLog([&](const SimLog& log) { return interval(log) == step.intervalAfter; }))
            << "the interval stayed at " << interval(simdisplay::readSimLog(logPath)) << ", not "
            << step.intervalAfter;
        ASSERT_TRUE(drawn(2));
    }
    client.tapKey(XK_Escape);
    const auto status = program.waitFor(underMemcheck);
    ASSERT_TRUE(status) << "still running under memcheck long after Escape";
    const std::string report = program.stderrText();
    EXPECT_TRUE(status->exitedWith(0)) << report;
    EXPECT_EQ(report.find("Invalid read"), std::string::npos) << report;
    EXPECT_EQ(report.find("Invalid write"), std::string::npos) << report;
    EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
}

} // namespace
