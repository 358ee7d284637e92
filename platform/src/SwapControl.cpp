/*
 * Picks the first GLX swap-control extension that the screen advertises and whose function
 * resolves, and stores that function with its kind, by which setInterval() casts it back to the
 * right signature. Without a context or a usable candidate, the constructor returns with none of
 * these set.
 */
#include <platform/SwapControl.h>

#include "RenderSurfaceNative.h"

#include <cstring>

namespace platform {

namespace {
using SwapIntervalEXT = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMESA = int (*)(unsigned int);
using SwapIntervalSGI = int (*)(int);

// Extension names are separated by spaces; a prefix match is not a match.
bool hasExtension(const char* extensions, const char* name)
{
    if (!extensions)
        return false;
    const std::size_t length = std::strlen(name);
    // A hit inside a longer name is skipped and the search goes on behind it: GLX_EXT_swap_control
    // also occurs in GLX_EXT_swap_control_tear, but there the next character is '_', neither a
    // blank nor the end.
    for (const char* at = extensions; (at = std::strstr(at, name)) != nullptr; at += length) {
        const bool startsWord = at == extensions || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

void (*lookUp(const char* name))()
{
    return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
}
} // namespace

SwapControl::SwapControl(const Producer::RenderSurface& surface)
{
    const Producer::RenderSurface::Native& n = surface.native();
    if (!n.context)
        return;
    const char* extensions = glXQueryExtensionsString(n.display, n.screen);
    struct Candidate {
        Kind kind;
        const char* extension;
        const char* function;
    };
    const Candidate candidates[] = {
        {Kind::ext, "GLX_EXT_swap_control", "glXSwapIntervalEXT"},
        {Kind::mesa, "GLX_MESA_swap_control", "glXSwapIntervalMESA"},
        {Kind::sgi, "GLX_SGI_swap_control", "glXSwapIntervalSGI"},
    };
    for (const Candidate& candidate : candidates) {
        if (!hasExtension(extensions, candidate.extension))
            continue;
        // An advertised extension whose function cannot be found passes the turn to the next
        // candidate.
        if (auto function = lookUp(candidate.function)) {
            _kind = candidate.kind;
            _extension = candidate.extension;
            _function = function;
            _display = n.display;
            _drawable = n.window;
            return;
        }
    }
}

void SwapControl::setInterval(int interval) const
{
    switch (_kind) {
    case Kind::ext:
        reinterpret_cast<SwapIntervalEXT>(_function)(static_cast<Display*>(_display), _drawable, interval);
        break;
    case Kind::mesa:
        // Takes no drawable: this call and the SGI one act on the calling thread's current
        // context, so that must be the window's.
        reinterpret_cast<SwapIntervalMESA>(_function)(static_cast<unsigned int>(interval));
        break;
    case Kind::sgi:
        reinterpret_cast<SwapIntervalSGI>(_function)(interval);
        break;
    case Kind::none:
        break;
    }
}

} // namespace platform
