// The window system's swap-interval function for one window, looked up by name.
// Availability comes from the extensions the display advertises, never from a
// non-null function pointer: drivers hand out pointers for extensions the
// display does not offer, and calling those can crash.
#pragma once

#include <Producer/RenderSurface.h>

namespace platform {

class SwapControl {
public:
    // X11: GLX_EXT_swap_control, then GLX_MESA_swap_control, then
    // GLX_SGI_swap_control. Windows: WGL_EXT_swap_control.
    explicit SwapControl(const Producer::RenderSurface& surface);

    bool isAvailable() const { return _kind != Kind::none; }
    // The extension in use, or nullptr when the display offers none.
    const char* extensionName() const { return _extension; }
    // Every extension looked for, in order of preference, for messages.
    static const char* candidateNames();

    // Vertical retraces per buffer swap for the window; does nothing when unavailable.
    void setInterval(int interval) const;

private:
    // The flavours of the call: EXT's takes the window on GLX; MESA and SGI exist on GLX only.
    enum class Kind { none, ext, mesa, sgi };
    Kind _kind = Kind::none;
    const char* _extension = nullptr;
    void (*_function)() = nullptr;
    // The window GLX's EXT call names; WGL's acts on the current context's.
    const Producer::RenderSurface* _surface = nullptr;
};

} // namespace platform
