// swapmeter_simdisplay: an LD_PRELOAD library that gives a display without
// vertical retraces (Xvfb, a headless compositor) a simulated one that honours
// swap intervals. This file is its GLX side; its EGL side (eglSwapInterval and
// eglSwapBuffers, for Wayland) is SimEgl.cpp, on the same timeline and log
// (SimRetraces.h).
//
// For the program it is preloaded into it
//  - advertises GLX_EXT_swap_control, GLX_MESA_swap_control and GLX_SGI_swap_control
//    in glXQueryExtensionsString, or the names SWAPMETER_SIM_EXTENSIONS chooses:
//    the real string's swap-control names (any containing "_swap_control") are
//    taken out and these appended; each composed string is kept for the life
//    of the process;
//  - hands out its own glXSwapIntervalEXT, glXSwapIntervalMESA,
//    glXGetSwapIntervalMESA and glXSwapIntervalSGI from glXGetProcAddressARB
//    and glXGetProcAddress, and answers glXQueryDrawable's
//    GLX_SWAP_INTERVAL_EXT itself, whatever
//    the string offers, as Mesa hands out pointers for extensions a display
//    lacks; every other name goes to the real function;
//  - calls the real glXSwapBuffers, then holds the call until a simulated
//    vertical retrace;
//  - on request, stalls the first glXQueryExtensionsString (before the real call)
//    or the first glXMakeContextCurrent (after it), so a test can act at a known
//    point of the program's start-up (see "Stalls" below);
//  - on request (SWAPMETER_SIM_ARGB_FIRST=1), lists the framebuffer configs whose
//    X visual is 32 bits deep first in glXChooseFBConfig, as some drivers do.
//
// The simulated retraces ("boundaries") lie at t0 + k * P on CLOCK_MONOTONIC,
// P = 1 / SWAPMETER_SIM_HZ seconds (a double, default 60); t0 is the time of the
// process's first buffer swap, which is released at once as boundary k = 0.
// With swap interval N >= 1 a swap is released at boundary
//     k = max(first boundary at or after now, previous swap's k + N),
// slept for with clock_nanosleep(TIMER_ABSTIME). With N <= 0 the swap is released
// at once; its time is then the release time itself and its k the last boundary
// at or before it. The interval starts at 1 (as GLX_EXT_swap_control's does) and
// is one value for the whole process, whichever drawable or extension set it.
// The MESA function's unsigned value is taken as an int, so values above
// INT_MAX mean "no wait". Every set-interval call returns success, and
// glXQueryDrawable(GLX_SWAP_INTERVAL_EXT) and glXGetSwapIntervalMESA read the
// interval in force, unless SWAPMETER_SIM_KEEP_INTERVAL=<n> makes the display
// keep n whatever is asked, as Mesa does at vblank_mode 0 (n = 0): EXT's call
// is taken and n kept, MESA's and SGI's are refused with GLX_BAD_VALUE, and the
// read-backs give n.
//
// Log: when SWAPMETER_SIM_LOG names a file, it is truncated at the first event
// and then gets one line per event, each written with a single write(2) as it
// happens, so a program that ends at any moment leaves only whole lines behind
// (at worst a last line without its newline):
//     interval <extension> <value> <t_ns>
//         a swap-interval call; <extension> is EXT, MESA or SGI (EGL for
//         eglSwapInterval, see SimEgl.cpp), <value> the
//         value the function was given (MESA's printed unsigned), <t_ns> the
//         CLOCK_MONOTONIC time of the call in nanoseconds
//     swap <boundary_t_ns> <k> <arrival_t_ns> <interval> <extension>
//         a buffer swap, logged as it is released (after the real swap):
//         <boundary_t_ns> the CLOCK_MONOTONIC time in nanoseconds of the
//         boundary it was released at, <k> that boundary's index,
//         <arrival_t_ns> the time the call reached the hold (the frame's work
//         was done then), <interval> the interval it was held by and
//         <extension> whose function set that interval last (EXT, MESA, SGI
//         or EGL as above; none before any call)
//     stall <function> <t_ns>
//         a stall beginning (see "Stalls"): <function> is glXQueryExtensionsString
//         or glXMakeContextCurrent, <t_ns> the CLOCK_MONOTONIC time it began
//     configs <count> <first_depth>
//         glXChooseFBConfig with SWAPMETER_SIM_ARGB_FIRST=1: how many configs it
//         returned and the depth of the first one's X visual (0: none)
// Fields are separated by one space; every number is decimal. SimLog.h reads it.
//
// Stalls: SWAPMETER_SIM_STALL_QUERY_MS=<n> makes the process's first
// glXQueryExtensionsString call log a `stall` line and sleep n ms before it goes
// on; SWAPMETER_SIM_STALL_MAKECURRENT_MS=<n> does the same for the first
// glXMakeContextCurrent call, once the real one has returned. Later calls, and
// every call when the variable is unset, empty or 0, pass straight through. The
// program makes its one query after its keyboard thread has started and before
// its first frame, and makes its context current right after mapping its window,
// before its keyboard thread exists.
//
// Environment: SWAPMETER_SIM_HZ (retrace rate, a positive double; default 60),
// SWAPMETER_SIM_KEEP_INTERVAL (the interval kept whatever is asked, a
// non-negative integer; unset or empty: the one asked for),
// SWAPMETER_SIM_EXTENSIONS (the swap-control names offered, separated by spaces;
// unset: the three above; empty: none; read once),
// SWAPMETER_SIM_ARGB_FIRST (1: 32-bit visuals' configs first; anything else: as they come),
// SWAPMETER_SIM_LOG (log file; no log when unset or empty),
// SWAPMETER_SIM_STALL_QUERY_MS and SWAPMETER_SIM_STALL_MAKECURRENT_MS (stalls,
// whole milliseconds; none when unset, empty or 0).
//
// Nothing runs at load time: a program that never calls these functions is
// not touched, and no log file is made for it.
//
// Built with SWAPMETER_SIM_AS_LIBGL=1 it is a libGL.so.1 for programs under wine
// (see CMakeLists.txt), which also hands out its glXQueryExtensionsString,
// glXSwapBuffers and glXMakeContextCurrent from the two glXGetProcAddress
// functions; RTLD_NEXT then finds the real libGL it depends on.

#pragma GCC visibility push(default)
#include <GL/glx.h>
#pragma GCC visibility pop

#include "SimRetraces.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace shim = simdisplay::shim;

namespace {

using shim::logEvent;
using shim::nowNs;
using shim::realFunction;
using shim::sleepUntil;

// ---- swap interval ----

// Whose function set the interval, as the log names it.
enum class Setter { none, ext, mesa, sgi };
constexpr const char* setterNames[] = {"none", "EXT", "MESA", "SGI"};

// The value and its setter in one atomic, so a swap never sees one without the other.
struct IntervalSetting {
    int value;
    Setter setBy;
};
std::atomic<IntervalSetting> swapInterval{IntervalSetting{1, Setter::none}};

// SWAPMETER_SIM_KEEP_INTERVAL's value, or -1: the interval asked for is kept.
int keptInterval()
{
    static const int kept = [] {
        const char* text = std::getenv("SWAPMETER_SIM_KEEP_INTERVAL");
        if (!text || !*text)
            return -1;
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (*end != '\0' || value < 0 || value > 1000) {
            std::fprintf(stderr, "swapmeter_simdisplay: SWAPMETER_SIM_KEEP_INTERVAL='%s' is not an interval\n", text);
            return -1;
        }
        return static_cast<int>(value);
    }();
    return kept;
}

const char* setterName(Setter setter)
{
    return setterNames[static_cast<int>(setter)];
}

void simSwapIntervalEXT(Display*, GLXDrawable, int interval)
{
    const std::int64_t t = nowNs();
    swapInterval.store({keptInterval() >= 0 ? keptInterval() : interval, Setter::ext});
    logEvent("interval EXT %d %" PRId64 "\n", interval, t);
}

int simSwapIntervalMESA(unsigned int interval)
{
    const std::int64_t t = nowNs();
    if (keptInterval() >= 0)
        swapInterval.store({keptInterval(), Setter::mesa});
    else
        swapInterval.store({static_cast<int>(interval), Setter::mesa});
    logEvent("interval MESA %u %" PRId64 "\n", interval, t);
    return keptInterval() >= 0 ? GLX_BAD_VALUE : 0;
}

int simGetSwapIntervalMESA()
{
    return swapInterval.load().value;
}

int simSwapIntervalSGI(int interval)
{
    const std::int64_t t = nowNs();
    if (keptInterval() >= 0)
        swapInterval.store({keptInterval(), Setter::sgi});
    else
        swapInterval.store({interval, Setter::sgi});
    logEvent("interval SGI %d %" PRId64 "\n", interval, t);
    return keptInterval() >= 0 ? GLX_BAD_VALUE : 0;
}

__GLXextFuncPtr simFunction(const GLubyte* procName)
{
    if (!procName)
        return nullptr;
    const char* name = reinterpret_cast<const char*>(procName);
    if (std::strcmp(name, "glXSwapIntervalEXT") == 0)
        return reinterpret_cast<__GLXextFuncPtr>(&simSwapIntervalEXT);
    if (std::strcmp(name, "glXSwapIntervalMESA") == 0)
        return reinterpret_cast<__GLXextFuncPtr>(&simSwapIntervalMESA);
    if (std::strcmp(name, "glXSwapIntervalSGI") == 0)
        return reinterpret_cast<__GLXextFuncPtr>(&simSwapIntervalSGI);
    if (std::strcmp(name, "glXGetSwapIntervalMESA") == 0)
        return reinterpret_cast<__GLXextFuncPtr>(&simGetSwapIntervalMESA);
#if SWAPMETER_SIM_AS_LIBGL
    // Wine takes even core GLX functions from glXGetProcAddressARB.
    if (std::strcmp(name, "glXQueryExtensionsString") == 0)
        return reinterpret_cast<__GLXextFuncPtr>(&glXQueryExtensionsString);
    if (std::strcmp(name, "glXSwapBuffers") == 0)
        return reinterpret_cast<__GLXextFuncPtr>(&glXSwapBuffers);
    if (std::strcmp(name, "glXMakeContextCurrent") == 0)
        return reinterpret_cast<__GLXextFuncPtr>(&glXMakeContextCurrent);
#endif
    return nullptr;
}

// The interval the next swap is held by, and whose function set it.
shim::HeldBy currentInterval()
{
    const IntervalSetting setting = swapInterval.load();
    return {setting.value, setterName(setting.setBy)};
}

// ---- stalls ----

// Whole milliseconds from `variable`; 0 (no stall) when unset, empty or not a
// non-negative number, which is said once on stderr.
long stallMs(const char* variable)
{
    const char* text = std::getenv(variable);
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0) {
        std::fprintf(stderr, "swapmeter_simdisplay: %s='%s' is not a number of milliseconds; not stalling\n",
                     variable, text);
        return 0;
    }
    return value;
}

// Only the first call stalls, whichever thread makes it.
void stallFirstCall(std::atomic<bool>& called, const char* variable, const char* function)
{
    if (called.exchange(true))
        return;
    const long ms = stallMs(variable);
    if (ms == 0)
        return;
    const std::int64_t t = nowNs();
    logEvent("stall %s %" PRId64 "\n", function, t);
    sleepUntil(t + static_cast<std::int64_t>(ms) * 1000000);
}

std::atomic<bool> queryCalled{false};
std::atomic<bool> makeCurrentCalled{false};

// ---- framebuffer configs ----

bool argbFirst()
{
    static const bool on = [] {
        const char* text = std::getenv("SWAPMETER_SIM_ARGB_FIRST");
        return text && std::strcmp(text, "1") == 0;
    }();
    return on;
}

int visualDepth(Display* display, GLXFBConfig config)
{
    static const auto real = realFunction<decltype(&glXGetVisualFromFBConfig)>("glXGetVisualFromFBConfig");
    XVisualInfo* visual = real ? real(display, config) : nullptr;
    if (!visual)
        return 0;
    const int depth = visual->depth;
    XFree(visual);
    return depth;
}

// ---- extension strings ----

constexpr const char* simulatedExtensions[] = {"GLX_EXT_swap_control", "GLX_MESA_swap_control",
                                               "GLX_SGI_swap_control"};

// The swap-control names offered: SWAPMETER_SIM_EXTENSIONS's, or the three.
const std::vector<std::string>& offeredExtensions()
{
    static const std::vector<std::string>* const names = [] {
        auto* list = new std::vector<std::string>; // never destroyed, like the strings handed out
        const char* text = std::getenv("SWAPMETER_SIM_EXTENSIONS");
        if (!text) {
            list->assign(std::begin(simulatedExtensions), std::end(simulatedExtensions));
            return list;
        }
        std::istringstream words(text);
        for (std::string word; words >> word;)
            list->push_back(word);
        return list;
    }();
    return *names;
}

// The display's own string without its swap-control names: which are offered
// is the simulated display's choice alone.
std::string withoutSwapControl(const char* real)
{
    std::istringstream words(real);
    std::string kept;
    for (std::string word; words >> word;) {
        if (word.find("_swap_control") != std::string::npos)
            continue;
        kept += (kept.empty() ? "" : " ") + word;
    }
    return kept;
}

bool hasExtension(const std::string& extensions, const char* name)
{
    const std::size_t length = std::strlen(name);
    for (std::size_t at = extensions.find(name); at != std::string::npos; at = extensions.find(name, at + length)) {
        const bool startsWord = at == 0 || extensions[at - 1] == ' ';
        const bool endsWord = at + length == extensions.size() || extensions[at + length] == ' ';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

struct ComposedExtensions {
    Display* display;
    int screen;
    std::string real;
    std::string composed;
};

struct ExtensionCache {
    std::mutex mutex;
    // Entries are never removed or moved: the strings handed out stay valid.
    std::vector<std::unique_ptr<ComposedExtensions>> entries;
};

ExtensionCache& extensionCache()
{
    static ExtensionCache* const instance = new ExtensionCache; // never destroyed
    return *instance;
}

const char* composedExtensions(Display* display, int screen, const char* real)
{
    ExtensionCache& cache = extensionCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // Keyed by the real string too: a display closed and another opened at the
    // same address may offer other extensions.
    for (const auto& entry : cache.entries)
        if (entry->display == display && entry->screen == screen && entry->real == real)
            return entry->composed.c_str();
    auto entry =
        std::make_unique<ComposedExtensions>(ComposedExtensions{display, screen, real, withoutSwapControl(real)});
    for (const std::string& name : offeredExtensions()) {
        if (hasExtension(entry->composed, name.c_str()))
            continue;
        if (!entry->composed.empty())
            entry->composed += ' ';
        entry->composed += name;
    }
    cache.entries.push_back(std::move(entry));
    return cache.entries.back()->composed.c_str();
}

} // namespace

// ---- the interposed GLX entry points ----

extern "C" {

const char* glXQueryExtensionsString(Display* dpy, int screen)
{
    stallFirstCall(queryCalled, "SWAPMETER_SIM_STALL_QUERY_MS", "glXQueryExtensionsString");
    static const auto real = realFunction<decltype(&glXQueryExtensionsString)>("glXQueryExtensionsString");
    const char* extensions = real ? real(dpy, screen) : nullptr;
    if (!extensions)
        return nullptr; // no GLX on this screen: nothing to add to
    try {
        return composedExtensions(dpy, screen, extensions);
    } catch (...) {
        return extensions;
    }
}

__GLXextFuncPtr glXGetProcAddressARB(const GLubyte* procName)
{
    if (__GLXextFuncPtr function = simFunction(procName))
        return function;
    static const auto real = realFunction<decltype(&glXGetProcAddressARB)>("glXGetProcAddressARB");
    return real ? real(procName) : nullptr;
}

void (*glXGetProcAddress(const GLubyte* procName))(void)
{
    if (__GLXextFuncPtr function = simFunction(procName))
        return function;
    static const auto real = realFunction<decltype(&glXGetProcAddress)>("glXGetProcAddress");
    return real ? real(procName) : nullptr;
}

Bool glXMakeContextCurrent(Display* dpy, GLXDrawable draw, GLXDrawable read, GLXContext ctx)
{
    static const auto real = realFunction<decltype(&glXMakeContextCurrent)>("glXMakeContextCurrent");
    const Bool made = real ? real(dpy, draw, read, ctx) : False;
    stallFirstCall(makeCurrentCalled, "SWAPMETER_SIM_STALL_MAKECURRENT_MS", "glXMakeContextCurrent");
    return made;
}

void glXQueryDrawable(Display* dpy, GLXDrawable drawable, int attribute, unsigned int* value)
{
    if (attribute == GLX_SWAP_INTERVAL_EXT && value) {
        *value = static_cast<unsigned int>(swapInterval.load().value);
        return;
    }
    static const auto real = realFunction<decltype(&glXQueryDrawable)>("glXQueryDrawable");
    if (real)
        real(dpy, drawable, attribute, value);
}

GLXFBConfig* glXChooseFBConfig(Display* dpy, int screen, const int* attribList, int* nitems)
{
    static const auto real = realFunction<decltype(&glXChooseFBConfig)>("glXChooseFBConfig");
    GLXFBConfig* configs = real ? real(dpy, screen, attribList, nitems) : nullptr;
    if (!configs || !nitems || !argbFirst())
        return configs;
    std::vector<GLXFBConfig> deep, rest;
    for (int i = 0; i < *nitems; ++i)
        (visualDepth(dpy, configs[i]) == 32 ? deep : rest).push_back(configs[i]);
    deep.insert(deep.end(), rest.begin(), rest.end());
    std::copy(deep.begin(), deep.end(), configs);
    logEvent("configs %d %d\n", *nitems, *nitems > 0 ? visualDepth(dpy, configs[0]) : 0);
    return configs;
}

void glXSwapBuffers(Display* dpy, GLXDrawable drawable)
{
    // The frame is finished and shown first, then the call returns at its
    // retrace, as a driver's swap completes at the flip: what the frame's own
    // rendering costs then varies the work before the retrace, not the rate.
    static const auto real = realFunction<decltype(&glXSwapBuffers)>("glXSwapBuffers");
    if (real)
        real(dpy, drawable);
    shim::holdSwap(&currentInterval);
}

} // extern "C"
