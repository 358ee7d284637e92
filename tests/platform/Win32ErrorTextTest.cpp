// Why a thread could not start on Windows, in words: the system's error the C
// runtime kept when CreateThread failed, else errno's text; and an earlier
// failure's error is not taken for the thread's.
#include <gtest/gtest.h>

#include "ErrorText.h"
#include "WindowBackend.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

struct CauseCase {
    const char* name;
    int crtError;
    unsigned long systemError;
    // The line begins with this; a system error's words follow it.
    std::string begins;
    bool words;
};

void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

class Win32ThreadStartCause : public testing::TestWithParam<CauseCase> {};

TEST_P(Win32ThreadStartCause, SaysTheCauseInWords)
{
    const CauseCase& c = GetParam();
    const std::string says = platform::win32::threadStartCause(-1, c.crtError, c.systemError);
    EXPECT_EQ(says.rfind(c.begins, 0), 0u) << says;
    if (c.words) {
        EXPECT_GT(says.size(), c.begins.size() + 3) << "no words: " << says;
    } else {
        EXPECT_EQ(says, c.begins);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, Win32ThreadStartCause,
    testing::Values(
        // CreateThread failed: no memory for the stack, a quota; errno says less.
        CauseCase{"noMemory", ENOMEM, ERROR_NOT_ENOUGH_MEMORY, "error 8: ", true},
        CauseCase{"quota", EAGAIN, ERROR_NOT_ENOUGH_QUOTA, "error 1816: ", true},
        // The runtime's own failure (its thread data): errno alone.
        CauseCase{"runtimeAlone", EAGAIN, 0, "Resource temporarily unavailable", false},
        CauseCase{"nothingSaid", 0, 0, "error -1", false}),
    testing::PrintToStringParamName());

// A failed call earlier (a file not found) left its error in the runtime; the
// start's cause is cleared first, so that error is not given as the thread's.
TEST(Win32ThreadStartCause, AnEarlierFailureIsNotTheCause)
{
    EXPECT_EQ(std::fopen("C:\\nonexistent\\swapmeter-test", "rb"), nullptr);
    EXPECT_NE(_doserrno, 0ul);
    platform::clearThreadStartCause();
    EXPECT_EQ(platform::threadStartCause(-1), "error -1");
}

} // namespace
