// swapmeter_simdisplay's EGL side: a program on a Wayland compositor whose
// frames come at the compositor's own pace (a headless one's timer) gets the
// GLX side's simulated retraces instead (SimRetraces.h, described in
// SimDisplay.cpp), with EGL's swap control.
//
// For the program it is preloaded into (which imports these from libEGL.so.1)
//  - eglSwapInterval keeps the interval (one value for the whole process, 1
//    until the first call, as EGL's is), logs `interval EGL <value> <t_ns>` and
//    returns EGL_TRUE;
//  - eglSwapBuffers sets the driver's own interval to 0, so that no frame
//    callback of the compositor holds the swap, calls the real one, then holds
//    the call until its simulated retrace, logged as the GLX side's swaps are,
//    with the interval it was held by and EGL (or none before any call);
//  - eglGetConfigAttrib reads EGL_MAX_SWAP_INTERVAL as the rule's maximum;
//  - eglGetProcAddress hands out these three for their names.
//
// SWAPMETER_SIM_EGL_MAX_INTERVAL chooses the rule (EglSwapRule.h): unset or
// empty, every interval is held as asked and EGL_MAX_SWAP_INTERVAL reads
// 2147483647, as with NVIDIA's driver; a whole number n >= 1, an interval above
// n is held by n and EGL_MAX_SWAP_INTERVAL reads n, as with Mesa's Wayland EGL
// at 1. Anything else is said once on stderr and taken as unset.
//
// SWAPMETER_SIM_EGL_REAL=1 simulates nothing, for a compositor's own pace: each
// call goes to the driver as it came and is logged, a swap once the real call
// has returned: its boundary is that time, its k the number of swaps before
// it, its arrival the time of the call and its interval the one last asked for.

#pragma GCC visibility push(default)
#include <EGL/egl.h>
#pragma GCC visibility pop

#include "EglSwapRule.h"
#include "SimRetraces.h"

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace shim = simdisplay::shim;

namespace {

using shim::logEvent;
using shim::nowNs;
using shim::realFunction;

const simdisplay::EglSwapRule& swapRule()
{
    static const simdisplay::EglSwapRule rule = [] {
        const char* text = std::getenv("SWAPMETER_SIM_EGL_MAX_INTERVAL");
        if (const auto chosen = simdisplay::eglSwapRule(text))
            return *chosen;
        std::fprintf(stderr,
                     "swapmeter_simdisplay: SWAPMETER_SIM_EGL_MAX_INTERVAL='%s' is not a whole number from 1 up; "
                     "honouring every interval\n",
                     text);
        return simdisplay::EglSwapRule{};
    }();
    return rule;
}

bool realPacing()
{
    static const bool on = [] {
        const char* text = std::getenv("SWAPMETER_SIM_EGL_REAL");
        return text && std::strcmp(text, "1") == 0;
    }();
    return on;
}

// The interval asked for last, and whether anyone asked, in one atomic.
struct Requested {
    int value;
    bool set;
};
std::atomic<Requested> requested{Requested{1, false}};
std::atomic<std::int64_t> realSwaps{0};

shim::HeldBy currentInterval()
{
    const Requested asked = requested.load();
    return {swapRule().heldBy(asked.value), asked.set ? "EGL" : "none"};
}

decltype(&eglSwapInterval) realSwapInterval()
{
    static const auto real = realFunction<decltype(&eglSwapInterval)>("eglSwapInterval");
    return real;
}

} // namespace

extern "C" {

EGLBoolean eglSwapInterval(EGLDisplay dpy, EGLint interval)
{
    const std::int64_t t = nowNs();
    requested.store({interval, true});
    logEvent("interval EGL %d %" PRId64 "\n", interval, t);
    if (realPacing())
        return realSwapInterval() ? realSwapInterval()(dpy, interval) : EGL_FALSE;
    return EGL_TRUE;
}

EGLBoolean eglSwapBuffers(EGLDisplay dpy, EGLSurface surface)
{
    static const auto real = realFunction<decltype(&eglSwapBuffers)>("eglSwapBuffers");
    if (realPacing()) {
        const std::int64_t arrivalNs = nowNs();
        const EGLBoolean swapped = real ? real(dpy, surface) : EGL_FALSE;
        const std::int64_t returnedNs = nowNs();
        const Requested asked = requested.load();
        logEvent("swap %" PRId64 " %" PRId64 " %" PRId64 " %d %s\n", returnedNs, realSwaps.fetch_add(1), arrivalNs,
                 asked.value, asked.set ? "EGL" : "none");
        return swapped;
    }
    // The surface is current: the driver's interval is the one this swap takes.
    if (realSwapInterval())
        realSwapInterval()(dpy, 0);
    const EGLBoolean swapped = real ? real(dpy, surface) : EGL_FALSE;
    shim::holdSwap(&currentInterval);
    return swapped;
}

EGLBoolean eglGetConfigAttrib(EGLDisplay dpy, EGLConfig config, EGLint attribute, EGLint* value)
{
    static const auto real = realFunction<decltype(&eglGetConfigAttrib)>("eglGetConfigAttrib");
    const EGLBoolean got = real ? real(dpy, config, attribute, value) : EGL_FALSE;
    if (got && value && attribute == EGL_MAX_SWAP_INTERVAL && !realPacing())
        *value = swapRule().reportedMaximum();
    return got;
}

__eglMustCastToProperFunctionPointerType eglGetProcAddress(const char* procname)
{
    using Function = __eglMustCastToProperFunctionPointerType;
    if (procname && std::strcmp(procname, "eglSwapInterval") == 0)
        return reinterpret_cast<Function>(&eglSwapInterval);
    if (procname && std::strcmp(procname, "eglSwapBuffers") == 0)
        return reinterpret_cast<Function>(&eglSwapBuffers);
    if (procname && std::strcmp(procname, "eglGetConfigAttrib") == 0)
        return reinterpret_cast<Function>(&eglGetConfigAttrib);
    static const auto real = realFunction<decltype(&eglGetProcAddress)>("eglGetProcAddress");
    return real ? real(procname) : nullptr;
}

} // extern "C"
