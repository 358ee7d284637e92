/*
 * Works out two factors, each once per process on first use, and stretches waits by them, so a
 * later change to the environment has no effect.
 */
#include "TestTime.h"

#include <cmath>
#include <cstdlib>
#include <thread>

namespace testsupport {

double timeScale()
{
    static const double scale = [] {
        double factor = SWAPMETER_BUILD_TIME_SCALE;
        if (const char* text = std::getenv("SWAPMETER_TEST_TIME_SCALE")) {
            char* end = nullptr;
            const double value = std::strtod(text, &end);
            if (end != text && *end == '\0' && std::isfinite(value) && value >= 1.0)
                factor *= value;
        }
        return factor;
    }();
    return scale;
}

std::chrono::milliseconds deadline(std::chrono::milliseconds plain)
{
    static const double cores = [] {
        const unsigned count = std::thread::hardware_concurrency();
        // A count of 0 means unknown and stretches nothing; with 2 cores the factor is 4, so 100
        // ms becomes 400 ms at scale 1.
        return count > 0 && count < 8 ? 8.0 / count : 1.0;
    }();
    return std::chrono::milliseconds(
        static_cast<long long>(std::ceil(static_cast<double>(plain.count()) * timeScale() * cores)));
}

} // namespace testsupport
