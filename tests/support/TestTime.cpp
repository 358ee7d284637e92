#include "TestTime.h"

#include <cmath>
#include <cstdlib>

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
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(static_cast<double>(plain.count()) * timeScale())));
}

} // namespace testsupport
