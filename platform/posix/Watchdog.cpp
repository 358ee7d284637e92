#include "Watchdog.h"

#include <platform/Console.h>

#include <system_error>
#include <unistd.h>

namespace platform::posix {

namespace {
std::mutex earlierMutex;
std::string earlier;
} // namespace

void Watchdog::precede(const std::string& failure)
{
    std::lock_guard<std::mutex> lock(earlierMutex);
    earlier = failure;
}

Watchdog::Watchdog(std::chrono::milliseconds bound, std::string line, int realStderr)
{
    // A thread cannot be started when the process limit is reached: the call
    // then goes unguarded, as it would without the watchdog.
    try {
        _thread = std::thread([this, bound, realStderr, line = std::move(line)] {
            std::unique_lock<std::mutex> lock(_mutex);
            if (_disarmed.wait_for(lock, bound, [this] { return _done; }))
                return;
            // The capture is not put back: the process ends here.
            if (realStderr >= 0)
                dup2(realStderr, STDERR_FILENO);
            std::lock_guard<std::mutex> before(earlierMutex);
            platform::printMessage(earlier.empty() ? line : earlier + "; " + line);
            platform::flushMessages();
            _exit(1);
        });
    } catch (const std::system_error&) {
    }
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _done = true;
    }
    _disarmed.notify_one();
    if (_thread.joinable())
        _thread.join();
}

} // namespace platform::posix
