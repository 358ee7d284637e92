// The real program under valgrind's memcheck for a short session (start, f, a
// few Up and Down, Escape): no invalid read or write, no definite leak, apart
// from the third-party ones tests/sanitizers/valgrind.supp names.

#include "ProgramUnderTest.h"

#include <Process.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST(Memcheck, ShortSessionHasNoMemoryErrorsAndNoDefiniteLeaks)
{
    if (SWAPMETER_SANITIZED)
        GTEST_SKIP() << "valgrind cannot run a sanitizer build";
    if (access(SWAPMETER_VALGRIND, X_OK) != 0)
        GTEST_SKIP() << SWAPMETER_VALGRIND " is not installed";

    testsupport::XvfbServer server(320, 240);
    testsupport::XClient client(server.displayName());
    // --error-exitcode tells memcheck's findings from the program's own status.
    testsupport::Process program({{SWAPMETER_VALGRIND, "--error-exitcode=42", "--leak-check=full",
                                   "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
                                   "--keep-debuginfo=yes", "--suppressions=" SWAPMETER_VALGRIND_SUPPRESSIONS,
                                   e2e::programPath},
                                  {{"DISPLAY", server.displayName()}},
                                  {}});
    ASSERT_NE(client.waitForWindow("swapmeter", 120s), 0u) << program.stderrText();
    // Under memcheck a frame takes a while; give each key time to be drawn.
    std::this_thread::sleep_for(3s);
    for (unsigned long key : {XK_f, XK_Down, XK_Down, XK_Up, XK_f, XK_Up, XK_Up}) {
        client.tapKey(key);
        std::this_thread::sleep_for(700ms);
    }
    client.tapKey(XK_Escape);
    const auto status = program.waitFor(120s);
    ASSERT_TRUE(status) << "still running under memcheck 120 s after Escape";
    const std::string report = program.stderrText();
    EXPECT_TRUE(status->exitedWith(0)) << report;
    EXPECT_EQ(report.find("Invalid read"), std::string::npos) << report;
    EXPECT_EQ(report.find("Invalid write"), std::string::npos) << report;
    EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
}

} // namespace
