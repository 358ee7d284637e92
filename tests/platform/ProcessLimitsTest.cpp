// What the process limits mean for the program, as pure choices: the words for
// a thread that cannot start, and how many rasterizer threads an address
// space holds.
#include <gtest/gtest.h>

#include "ProcessLimits.h"

#include <cerrno>
#include <optional>
#include <string>

namespace {

using platform::posix::rasterizerThreadsFor;
using platform::posix::threadStartCause;

// The 64-bit type carries into every product below: 8192 * mib is 2^33, which a 32-bit unsigned
// could not hold.
constexpr unsigned long long mib = 1024ull * 1024;

struct CauseCase {
    const char* name;
    int error;
    // In bytes, while the expected message gives MiB; nullopt stands for no such limit to report.
    std::optional<unsigned long long> addressSpace;
    std::optional<unsigned long long> processes;
    std::string says;
};

// PrintToStringParamName builds the test's name from this output, so each name must be unique and
// hold only letters, digits and underscores.
void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

class ThreadStartCause : public testing::TestWithParam<CauseCase> {};

TEST_P(ThreadStartCause, NamesTheLimitInTheWay)
{
    const CauseCase& c = GetParam();
    EXPECT_EQ(threadStartCause(c.error, c.addressSpace, c.processes), c.says);
}

// The first row sets both limits and expects only the address space to be named; the last sets
// both too, but EPERM must yield the bare error text.
INSTANTIATE_TEST_SUITE_P(
    Limits, ThreadStartCause,
    testing::Values(
        CauseCase{"addressSpace", EAGAIN, 400 * mib, 63000,
                  "Resource temporarily unavailable (this process may map 400 MiB of address space: ulimit -v)"},
        CauseCase{"processes", EAGAIN, std::nullopt, 50,
                  "Resource temporarily unavailable (this user may run 50 processes and threads: ulimit -u)"},
        CauseCase{"system", EAGAIN, std::nullopt, std::nullopt,
                  "Resource temporarily unavailable (the system's limit on threads is reached)"},
        CauseCase{"notALimit", EPERM, 400 * mib, 50, "Operation not permitted"}),
    testing::PrintToStringParamName());

struct ThreadsCase {
    const char* name;
    std::optional<unsigned long long> bytes;
    unsigned cores;
    // nullopt means the address space imposes no cap, which differs from 0, no threads at all.
    std::optional<unsigned> threads;
};

void PrintTo(const ThreadsCase& c, std::ostream* os) { *os << c.name; }

class RasterizerThreads : public testing::TestWithParam<ThreadsCase> {};

TEST_P(RasterizerThreads, FitTheAddressSpace)
{
    const ThreadsCase& c = GetParam();
    EXPECT_EQ(rasterizerThreadsFor(c.bytes, c.cores), c.threads);
}

// The rows fit 640 MiB plus 160 MiB a thread, rounded down: 15 threads need 3040 MiB, one byte
// less gives 14, and 1024 MiB leaves 384, enough for 2. At 400 MiB, below the base, the answer
// must be 0 and not a wrapped unsigned difference.
INSTANTIATE_TEST_SUITE_P(
    AddressSpaces, RasterizerThreads,
    testing::Values(ThreadsCase{"unlimited", std::nullopt, 15, std::nullopt},
                    ThreadsCase{"roomForEveryCore", 8192 * mib, 15, std::nullopt},
                    ThreadsCase{"justRoomForEveryCore", (640 + 160 * 15) * mib, 15, std::nullopt},
                    ThreadsCase{"oneCoreShort", (640 + 160 * 15) * mib - 1, 15, 14u},
                    ThreadsCase{"oneGiB", 1024 * mib, 15, 2u},
                    ThreadsCase{"belowWhatTheProgramNeeds", 400 * mib, 15, 0u}),
    testing::PrintToStringParamName());

} // namespace
