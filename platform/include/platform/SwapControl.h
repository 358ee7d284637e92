// The window system's swap-interval function for one window, looked up by name.
// Availability comes from the extensions the display advertises, never from a
// non-null function pointer: Mesa hands out pointers for extensions the display
// does not offer, and calling those can crash.
#pragma once

#include <Producer/RenderSurface.h>

namespace platform {

class SwapControl {
public:
    // Prefers GLX_EXT_swap_control, then GLX_MESA_swap_control, then GLX_SGI_swap_control.
    explicit SwapControl(const Producer::RenderSurface& surface);

    bool isAvailable() const { return _kind != Kind::none; }
    // The extension in use, or nullptr when the display offers none.
    const char* extensionName() const { return _extension; }

    // Vertical retraces per buffer swap for the window; does nothing when unavailable.
    void setInterval(int interval) const;

private:
    enum class Kind { none, ext, mesa, sgi };
    Kind _kind = Kind::none;
    const char* _extension = nullptr;
    void (*_function)() = nullptr;
    void* _display = nullptr;
    unsigned long _drawable = 0;
};

} // namespace platform
