/*
 * Takes the first offered swap-control function that resolves and later calls it through its own
 * signature. open() sets the kind and the pointer together, because setInterval() picks the cast
 * from the kind alone and a mismatch would call through the wrong type.
 */
#include "GlxSwapInterval.h"

namespace platform::x11 {

namespace {
using SwapIntervalEXT = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMESA = int (*)(unsigned int);
using SwapIntervalSGI = int (*)(int);

void (*lookUp(const char* name))()
{
    return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
}
} // namespace

std::unique_ptr<GlxSwapInterval> GlxSwapInterval::open(Display* display, int screen, Window window)
{
    for (const GlxSwapControl& offered : offeredSwapControls(glXQueryExtensionsString(display, screen))) {
        // glXGetProcAddressARB can return a non-null pointer even for a function the driver lacks,
        // so a name is looked up only after the display's extension string has been consulted.
        if (auto function = lookUp(offered.name)) {
            std::unique_ptr<GlxSwapInterval> control(new GlxSwapInterval);
            control->_kind = offered.function;
            control->_function = function;
            control->_display = display;
            control->_window = window;
            return control;
        }
    }
    return nullptr;
}

void GlxSwapInterval::setInterval(int interval) const
{
    switch (_kind) {
    case GlxSwapFunction::ext:
        reinterpret_cast<SwapIntervalEXT>(_function)(_display, _window, interval);
        break;
    case GlxSwapFunction::mesa:
        reinterpret_cast<SwapIntervalMESA>(_function)(static_cast<unsigned int>(interval));
        break;
    case GlxSwapFunction::sgi:
        reinterpret_cast<SwapIntervalSGI>(_function)(interval);
        break;
    }
}

} // namespace platform::x11
