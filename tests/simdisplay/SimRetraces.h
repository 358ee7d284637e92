// What the simulated display's GLX side (SimDisplay.cpp) and EGL side
// (SimEgl.cpp) share: the simulated retrace rate, the log, and the hold that
// releases a buffer swap at its retrace. The timeline and the log are one for
// the whole process, whichever side swaps.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

namespace simdisplay::shim {

constexpr std::int64_t nsPerSecond = 1000000000;

// CLOCK_MONOTONIC now, in nanoseconds: the log's clock.
std::int64_t nowNs();

// Sleeps until CLOCK_MONOTONIC time `t`, through interruptions.
void sleepUntil(std::int64_t t);

// The next definition of `name` after this library. Callers keep it in a
// static, so each name is looked up once.
template <typename Function>
Function realFunction(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The simulated retraces' period in nanoseconds, from SWAPMETER_SIM_HZ.
double periodNs();

// Whether SWAPMETER_SIM_LOG names a log that could be opened.
bool logging();
// One line, one write(2): lines from different threads never interleave.
void logLine(const char* line, int length);

template <typename... Args>
void logEvent(const char* format, Args... args)
{
    if (!logging())
        return;
    char line[128];
    const int length = std::snprintf(line, sizeof line, format, args...);
    logLine(line, length < static_cast<int>(sizeof line) ? length : static_cast<int>(sizeof line) - 1);
}

// The interval a swap is held by, and the name of whose function set it, as the log shows it.
struct HeldBy {
    int interval;
    const char* setter;
};

// Waits for the retrace this swap goes at and logs it; `current` is asked for
// the interval once the swap's turn has come.
void holdSwap(HeldBy (*current)());

} // namespace simdisplay::shim
