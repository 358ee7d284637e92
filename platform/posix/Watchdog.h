// A bound on a call that waits for a server: a server that accepts the
// connection and then says nothing (a stopped one, or a socket that only
// listens) would otherwise hold the program for ever, silently. When the call
// has not returned in time the watchdog says `line` and ends the process with
// status 1; only start-up waits are guarded, so nothing is left to release.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace platform::posix {

class Watchdog {
public:
    // `realStderr`: where fd 2 really goes while a StderrCapture takes it (-1: fd 2).
    Watchdog(std::chrono::milliseconds bound, std::string line, int realStderr = -1);
    // Disarms it and joins its thread.
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // What failed before the guarded call was tried (the Wayland display,
    // before the X one), said first in the line, as the caller would have.
    static void precede(const std::string& failure);

private:
    std::mutex _mutex;
    std::condition_variable _disarmed;
    bool _done = false;
    std::thread _thread;
};

// How long the program waits for a display server's first answer.
constexpr std::chrono::seconds serverAnswerBound{5};

} // namespace platform::posix
