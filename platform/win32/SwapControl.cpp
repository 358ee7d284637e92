#include <platform/SwapControl.h>

#include "ExtensionList.h"
#include "ProcAddress.h"
#include "RenderSurfaceNative.h"

#include <cstdint>

namespace platform {

namespace {
using SwapIntervalEXT = BOOL(WINAPI*)(int);
using ExtensionsStringARB = const char*(WINAPI*)(HDC);
using ExtensionsStringEXT = const char*(WINAPI*)();

constexpr const char* swapControlExtension = "WGL_EXT_swap_control";

// wglGetProcAddress answers only with a context current, and some drivers
// return small integers instead of null for names they lack.
FARPROC lookUp(const char* name)
{
    const PROC address = wglGetProcAddress(name);
    const auto value = reinterpret_cast<std::intptr_t>(address);
    return (value >= -1 && value <= 3) ? nullptr : address;
}

const char* wglExtensions(HDC dc)
{
    if (auto arb = win32::procAddress<ExtensionsStringARB>(lookUp("wglGetExtensionsStringARB")))
        return arb(dc);
    if (auto ext = win32::procAddress<ExtensionsStringEXT>(lookUp("wglGetExtensionsStringEXT")))
        return ext();
    return nullptr;
}
} // namespace

const char* SwapControl::candidateNames()
{
    return swapControlExtension;
}

SwapControl::SwapControl(const Producer::RenderSurface& surface)
{
    const Producer::RenderSurface::Native& n = surface.native();
    if (!n.context || wglGetCurrentContext() != n.context)
        return;
    if (!hasExtension(wglExtensions(n.dc), swapControlExtension))
        return;
    if (FARPROC function = lookUp("wglSwapIntervalEXT")) {
        _kind = Kind::ext;
        _extension = swapControlExtension;
        _function = reinterpret_cast<void (*)()>(function);
    }
}

void SwapControl::setInterval(int interval) const
{
    // WGL's call acts on the current context's window; MESA and SGI are GLX's.
    if (_kind == Kind::ext)
        reinterpret_cast<SwapIntervalEXT>(_function)(interval);
}

} // namespace platform
