/*
 * Sets and reads back the swap interval through function pointers fetched from the driver at run
 * time. The open method checks the context, then the extension string, then resolves the
 * functions, and hands out an object only when the setter was found. The later calls go straight
 * through the stored pointers, so that context must still be current when they are made.
 */
#include "WglSwapInterval.h"

#include "ExtensionList.h"
#include "ProcAddress.h"

#include <cstdint>

namespace platform::win32 {

namespace {
using ExtensionsStringARB = const char*(WINAPI*)(HDC);
using ExtensionsStringEXT = const char*(WINAPI*)();

constexpr const char* swapControlExtension = "WGL_EXT_swap_control";

// HACK: wglGetProcAddress answers only with a context current, and some
// drivers return small integers instead of null for names they lack.
FARPROC lookUp(const char* name)
{
    const PROC address = wglGetProcAddress(name);
    const auto value = reinterpret_cast<std::intptr_t>(address);
    // Values from -1 to 3 count as absent: a returned 2 becomes null instead of being called as an
    // address.
    return (value >= -1 && value <= 3) ? nullptr : address;
}

const char* wglExtensions(HDC dc)
{
    if (auto arb = procAddress<ExtensionsStringARB>(lookUp("wglGetExtensionsStringARB")))
        return arb(dc);
    if (auto ext = procAddress<ExtensionsStringEXT>(lookUp("wglGetExtensionsStringEXT")))
        return ext();
    return nullptr;
}
} // namespace

const char* WglSwapInterval::candidateNames()
{
    return swapControlExtension;
}

std::unique_ptr<WglSwapInterval> WglSwapInterval::open(HDC dc, HGLRC context)
{
    // Must come first, since the lookups below need a current context.
    if (!context || wglGetCurrentContext() != context)
        return nullptr;
    if (!hasExtension(wglExtensions(dc), swapControlExtension))
        return nullptr;
    // The getter is optional: without it the interval can still be set, and keptInterval answers
    // -1.
    if (auto function = procAddress<SwapIntervalEXT>(lookUp("wglSwapIntervalEXT")))
        return std::unique_ptr<WglSwapInterval>(
            new WglSwapInterval(function, procAddress<GetSwapIntervalEXT>(lookUp("wglGetSwapIntervalEXT"))));
    return nullptr;
}

// WGL's calls act on the current context's window.
bool WglSwapInterval::setInterval(int interval) const
{
    return _function(interval) != FALSE;
}

int WglSwapInterval::keptInterval() const
{
    return _getter ? _getter() : -1;
}

std::string WglSwapInterval::overrideCause() const
{
    return "the driver's settings override it (its control panel's vertical sync setting), or the driver does";
}

} // namespace platform::win32
