#include "MesaDriver.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sys/resource.h>

namespace platform::posix {

std::string swapIntervalOverride()
{
    if (const char* mode = std::getenv("vblank_mode"))
        return std::string("vblank_mode=") + mode +
               " in the environment overrides it (Mesa's option; unset it to let the program choose)";
    return "the driver's configuration overrides it (Mesa: vblank_mode in drirc, ~/.drirc or /etc/drirc, for this "
           "program or for all), or the driver does";
}

std::string driverLoadFailure(const std::vector<std::string>& lines, const std::string& where)
{
    static const std::string errorPrefix = "libGL error: ";
    static const std::string failedToLoad = "failed to load driver: ";
    std::vector<std::string> names, details;
    for (std::string line : lines) {
        if (line.rfind(errorPrefix, 0) != 0)
            continue;
        line.erase(0, errorPrefix.size());
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.rfind(failedToLoad, 0) == 0) {
            const std::string name = line.substr(failedToLoad.size());
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        } else if (!line.empty() && std::find(details.begin(), details.end(), line) == details.end()) {
            details.push_back(line);
        }
    }
    if (names.empty())
        return {};
    std::string failure = "cannot load the OpenGL driver ";
    for (std::size_t i = 0; i < names.size(); ++i)
        failure += (i ? " or '" : "'") + names[i] + "'";
    failure += where;
    for (std::size_t i = 0; i < details.size(); ++i)
        failure += (i ? "; " : ": ") + details[i];
    // A driver that cannot be mapped into a limited address space fails to
    // open as if it were missing (ulimit -v 200000: "cannot open shared object file").
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        failure += " (this process may use only " + std::to_string(limit.rlim_cur >> 20) +
                   " MiB of address space, ulimit -v: too little to load the driver)";
    return failure;
}

bool indirectGlxAsked()
{
    const char* value = std::getenv("LIBGL_ALWAYS_INDIRECT");
    if (!value)
        return false;
    std::string text(value);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text == "1" || text == "true" || text == "yes" || text == "y";
}

} // namespace platform::posix
