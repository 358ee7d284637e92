/*
 * Turns Mesa's environment switches and loader output into text for the program's own lines.
 * Nothing is kept between calls but constant prefixes. The longest path runs through
 * driverLoadFailure: it filters the lines, gathers driver names and details without duplicates,
 * falls back to the environment for a name, then builds one sentence with the address-space limit
 * at its end.
 */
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
    // Mesa 22 writes "libGL error: " before its GLX lines, Mesa 25 not.
    static const std::string errorPrefix = "libGL error: ";
    static const std::string failedToLoad = "failed to load driver: ";
    static const std::string failedToOpen = "MESA-LOADER: failed to open ";
    std::vector<std::string> names, details;
    bool failed = false;
    for (std::string line : lines) {
        if (line.rfind(errorPrefix, 0) == 0)
            line.erase(0, errorPrefix.size());
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        std::string name;
        if (line.rfind(failedToLoad, 0) == 0) {
            name = line.substr(failedToLoad.size());
        } else {
            // From "MESA-LOADER: failed to open swrast: reason" the name is what stands before the
            // next colon, swrast; with no further colon it is the rest of the line. The same line
            // also passes the test below and is kept whole as a detail.
            if (line.rfind(failedToOpen, 0) == 0)
                name = line.substr(failedToOpen.size(), line.find(':', failedToOpen.size()) - failedToOpen.size());
            // Mesa's own words for a driver that could not be set up.
            const bool says = line.rfind("glx: ", 0) == 0 || line.rfind("MESA-LOADER: ", 0) == 0 ||
                              line.find("DRI3 not available") != std::string::npos;
            if (!says || std::find(details.begin(), details.end(), line) != details.end())
                continue;
            details.push_back(line);
        }
        failed = true;
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    // A driver that cannot be mapped into a limited address space fails as if
    // it were missing, or (Mesa 25) without a word.
    rlimit limit{};
    const bool limited = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
    // A limited address space is enough for a text even when no line matched, so a non-empty
    // result alone does not prove that Mesa reported a failure.
    if (!failed && !limited)
        return {};
    // The first variable that is set and not empty gives the name, so MESA_LOADER_DRIVER_OVERRIDE
    // goes before GALLIUM_DRIVER.
    if (names.empty())
        for (const char* variable : {"MESA_LOADER_DRIVER_OVERRIDE", "GALLIUM_DRIVER"})
            if (const char* value = std::getenv(variable); value && *value && names.empty())
                names.push_back(value);
    std::string failure = "cannot load the OpenGL driver";
    for (std::size_t i = 0; i < names.size(); ++i)
        failure += (i ? " or '" : " '") + names[i] + "'";
    failure += where;
    for (std::size_t i = 0; i < details.size(); ++i)
        failure += (i ? "; " : ": ") + details[i];
    // The shift by 20 turns bytes into MiB: 1073741824 gives 1024.
    if (limited)
        failure += std::string(details.empty() ? ": " : " ") + "(this process may use only " +
                   std::to_string(limit.rlim_cur >> 20) +
                   " MiB of address space, ulimit -v: too little to load the driver)";
    return failure;
}

bool indirectGlxAsked()
{
    const char* value = std::getenv("LIBGL_ALWAYS_INDIRECT");
    if (!value)
        return false;
    std::string text(value);
    // tolower is undefined for a negative char, hence the unsigned char parameter.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text == "1" || text == "true" || text == "yes" || text == "y";
}

} // namespace platform::posix
