/*
 * Controls an X window's swap interval through whichever GLX extension the display offers. The
 * open method walks the offered controls in order and keeps the first whose function resolves,
 * together with its kind. That kind later decides which signature the untyped pointer is cast back
 * to and how the interval is read back, so the two must be stored as a pair.
 */
#include "GlxSwapInterval.h"

#include "MesaDriver.h"

namespace platform::x11 {

namespace {
using SwapIntervalEXT = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMESA = int (*)(unsigned int);
using GetSwapIntervalMESA = int (*)();
using SwapIntervalSGI = int (*)(int);

void (*lookUp(const char* name))()
{
    // GLX may return a non-null address even for a function the display does not support, so open
    // looks up only names taken from the offered list.
    return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
}
} // namespace

std::unique_ptr<GlxSwapInterval> GlxSwapInterval::open(Display* display, int screen, Window window)
{
    for (const GlxSwapControl& offered : offeredSwapControls(glXQueryExtensionsString(display, screen))) {
        if (auto function = lookUp(offered.name)) {
            std::unique_ptr<GlxSwapInterval> control(new GlxSwapInterval);
            control->_kind = offered.function;
            control->_name = offered.name;
            control->_function = function;
            // MESA's getter comes with MESA's extension, which is offered here.
            if (offered.function == GlxSwapFunction::mesa)
                control->_getter = lookUp("glXGetSwapIntervalMESA");
            control->_display = display;
            control->_window = window;
            return control;
        }
    }
    return nullptr;
}

bool GlxSwapInterval::setInterval(int interval) const
{
    switch (_kind) {
    case GlxSwapFunction::ext:
        // EXT's function returns nothing, so true here means only that the call was made;
        // keptInterval tells what the drawable holds.
        reinterpret_cast<SwapIntervalEXT>(_function)(_display, _window, interval);
        return true;
    case GlxSwapFunction::mesa:
        // MESA's parameter is unsigned: an interval of -1 would arrive as 4294967295. Zero means
        // success, as with SGI's.
        return reinterpret_cast<SwapIntervalMESA>(_function)(static_cast<unsigned int>(interval)) == 0;
    case GlxSwapFunction::sgi:
        return reinterpret_cast<SwapIntervalSGI>(_function)(interval) == 0;
    }
    return true;
}

// EXT's interval is the drawable's, which GLX 1.3's query reads (Mesa answers
// it without a round trip); MESA's is the current drawable's, which its getter
// reads; SGI's has no read-back.
int GlxSwapInterval::keptInterval() const
{
    if (_kind == GlxSwapFunction::ext) {
        // Stays 0 if the query writes nothing, which then reads as interval 0 and not as the -1
        // given when there is no read-back.
        unsigned int value = 0;
        glXQueryDrawable(_display, _window, GLX_SWAP_INTERVAL_EXT, &value);
        return static_cast<int>(value);
    }
    if (_kind == GlxSwapFunction::mesa && _getter)
        return reinterpret_cast<GetSwapIntervalMESA>(_getter)();
    return -1;
}

const char* GlxSwapInterval::readBackName() const
{
    return _kind == GlxSwapFunction::ext ? "glXQueryDrawable(GLX_SWAP_INTERVAL_EXT)" : "glXGetSwapIntervalMESA";
}

std::string GlxSwapInterval::overrideCause() const
{
    return posix::swapIntervalOverride();
}

} // namespace platform::x11
