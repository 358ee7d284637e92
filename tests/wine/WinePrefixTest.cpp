// The wine prefix's own faults, without wine: a prefix that cannot be made.

#include "WinePrefix.h"

#include <gtest/gtest.h>

#include <Process.h>
#include <TestTime.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <memory>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using winetest::WinePrefix;

// wineboot failing: the prefix throws why and gives its lock back, so that
// the next attempt, in this process (a test's cleanup, the next test) or
// another, fails or makes it too rather than waiting for the lock without end.
TEST(WinePrefix, ThatCannotBeMadeGivesItsLockBack)
{
    const std::string path = testsupport::scratchDirectory() + "/unmakeable-prefix-" + std::to_string(getpid());
    const WinePrefix::Tools failing{"/bin/false", "/bin/true"};
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        // On a thread of its own, left behind if it waits: a lock still held stops it for good.
        auto outcome = std::make_shared<std::promise<std::string>>();
        std::future<std::string> made = outcome->get_future();
        std::thread([path, failing, outcome] {
            try {
                WinePrefix prefix(path, failing);
                outcome->set_value("made");
            } catch (const std::exception& e) {
                outcome->set_value(e.what());
            }
        }).detach();
        ASSERT_EQ(made.wait_for(testsupport::deadline(10000ms)), std::future_status::ready)
            << "still waiting for the lock of " << path;
        const std::string said = made.get();
        EXPECT_EQ(said.rfind("wineboot -i failed for " + path, 0), 0u) << said;
    }
    const int fd = open((path + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "the lock is still held";
    close(fd);
}

} // namespace
