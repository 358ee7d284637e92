#include "EglSwapInterval.h"

#include "MesaDriver.h"

#include <limits>

namespace platform::wayland {

std::string swapIntervalLimitation(int maximum)
{
    if (maximum >= std::numeric_limits<int>::max())
        return {};
    if (maximum <= 1)
        return "this display paces at most one frame per retrace (EGL_MAX_SWAP_INTERVAL " +
               std::to_string(maximum) + "): intervals above 1 are shown at the rate of 1";
    // A maximum of 4, for example, says intervals above 4 are shown at the rate of 4.
    const std::string n = std::to_string(maximum);
    return "this display waits at most " + n + " retraces per frame (EGL_MAX_SWAP_INTERVAL " + n +
           "): intervals above " + n + " are shown at the rate of " + n;
}

std::unique_ptr<EglSwapInterval> EglSwapInterval::open(EGLDisplay display, EGLConfig config, std::string& limitation)
{
    EGLint maximum = std::numeric_limits<int>::max();
    // When the query fails, `limitation` keeps what the caller had in it.
    if (eglGetConfigAttrib(display, config, EGL_MAX_SWAP_INTERVAL, &maximum))
        limitation = swapIntervalLimitation(maximum);
    return std::unique_ptr<EglSwapInterval>(new EglSwapInterval(display));
}

// Every frame, changed or not, and not clamped: EGL clamps it itself. EGL
// has no read-back: its config's minimum and maximum are what it says.
bool EglSwapInterval::setInterval(int interval) const
{
    return eglSwapInterval(_display, interval) == EGL_TRUE;
}

std::string EglSwapInterval::overrideCause() const
{
    return posix::swapIntervalOverride();
}

} // namespace platform::wayland
