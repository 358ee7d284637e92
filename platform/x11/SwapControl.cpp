/*
 * Finds a swap-interval call the display offers and later sends intervals through it. The
 * constructor goes through the extensions in order of preference and keeps the first whose
 * function resolves, with its kind. setInterval() uses that kind to cast the untyped pointer back
 * to the right signature, so _kind and _function must be set together.
 */
#include <platform/SwapControl.h>

#include "RenderSurfaceNative.h"
#include "SwapControlChoice.h"

namespace platform {

namespace {
using SwapIntervalEXT = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMESA = int (*)(unsigned int);
using SwapIntervalSGI = int (*)(int);

void (*lookUp(const char* name))()
{
    // Some GL libraries return an address for a call the display doesn't support, so callers check
    // the extension string first.
    return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
}
} // namespace

// Same text as swapControlNames() builds from its table; a change to the table must be repeated
// here.
const char* SwapControl::candidateNames()
{
    return "GLX_EXT_swap_control, GLX_MESA_swap_control, GLX_SGI_swap_control";
}

SwapControl::SwapControl(const Producer::RenderSurface& surface)
{
    const Producer::RenderSurface::Native& n = surface.native();
    if (!n.context)
        return;
    const auto kindOf = [](x11::GlxSwapFunction function) {
        switch (function) {
        case x11::GlxSwapFunction::ext:
            return Kind::ext;
        case x11::GlxSwapFunction::mesa:
            return Kind::mesa;
        case x11::GlxSwapFunction::sgi:
            return Kind::sgi;
        }
        return Kind::none;
    };
    for (const x11::GlxSwapControl& offered : x11::offeredSwapControls(glXQueryExtensionsString(n.display, n.screen))) {
        if (auto function = lookUp(offered.name)) {
            _kind = kindOf(offered.function);
            _extension = offered.extension;
            _function = function;
            // Only the address is kept, so the surface must outlive this object.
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
    // MESA's and SGI's calls name no drawable: they act on the calling thread's current context.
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
