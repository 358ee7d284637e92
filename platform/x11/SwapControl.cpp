#include <platform/SwapControl.h>

#include "ExtensionList.h"
#include "RenderSurfaceNative.h"

namespace platform {

namespace {
using SwapIntervalEXT = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMESA = int (*)(unsigned int);
using SwapIntervalSGI = int (*)(int);

void (*lookUp(const char* name))()
{
    return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
}
} // namespace

const char* SwapControl::candidateNames()
{
    return "GLX_EXT_swap_control, GLX_MESA_swap_control, GLX_SGI_swap_control";
}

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
        if (auto function = lookUp(candidate.function)) {
            _kind = candidate.kind;
            _extension = candidate.extension;
            _function = function;
            _surface = &surface;
            return;
        }
    }
}

void SwapControl::setInterval(int interval) const
{
    switch (_kind) {
    case Kind::ext: {
        const Producer::RenderSurface::Native& n = _surface->native();
        reinterpret_cast<SwapIntervalEXT>(_function)(n.display, n.window, interval);
        break;
    }
    case Kind::mesa:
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
