/*
 * Judges a GL context by its version and renderer strings alone: an empty result means it can
 * draw, any other text is the reason it cannot.
 */
#include "ContextCheck.h"

#include <cstdio>

namespace platform {

std::string contextCannotDraw(const char* version, const char* renderer)
{
    const std::string name = renderer && *renderer ? std::string("'") + renderer + "'" : "";
    const std::string its = name.empty() ? "its renderer (which has no name)" : "its renderer " + name;
    if (!version || !*version)
        return its + " reports no GL version";
    int major = 0, minor = 0;
    // "4.5 (Compatibility Profile) Mesa 22.3.6", "2.1 Mesa 22.3.6".
    if (std::sscanf(version, "%d.%d", &major, &minor) != 2)
        return its + " reports a GL version that is not one ('" + version + "')";
    // The minor number counts only when the majors are equal: with 1.1 needed, 2.0 passes by its
    // major and 1.0 goes on to the message.
    if (major > neededGlMajor || (major == neededGlMajor && minor >= neededGlMinor))
        return {};
    return its + " offers OpenGL " + std::to_string(major) + "." + std::to_string(minor) + " and the scene needs " +
           std::to_string(neededGlMajor) + "." + std::to_string(neededGlMinor);
}

} // namespace platform
