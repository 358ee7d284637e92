// The window system's swap-interval function for one window, looked up by name.
// Availability comes from the extensions the display advertises, never from a
// non-null function pointer: drivers hand out pointers for extensions the
// display does not offer, and calling those can crash.
#pragma once

#include <Producer/RenderSurface.h>

#include <memory>
#include <string>

namespace platform {

class SwapBackend;

class SwapControl {
public:
    // X11: GLX_EXT_swap_control, then GLX_MESA_swap_control, then
    // GLX_SGI_swap_control. Wayland: eglSwapInterval, which EGL always has
    // (limitation() says when the config's largest interval is below what
    // can be asked). Windows: WGL_EXT_swap_control. Keeps the window while it
    // lives.
    explicit SwapControl(const Producer::RenderSurface& surface);
    ~SwapControl();
    SwapControl(const SwapControl&) = delete;
    SwapControl& operator=(const SwapControl&) = delete;

    // What the display cannot do with an interval ("this display offers no
    // swap control (...); frames are not paced"), for one line; empty when nothing.
    const std::string& limitation() const { return _limitation; }

    // Vertical retraces per buffer swap for the window; does nothing when unavailable.
    void setInterval(int interval) const;

private:
    Producer::ref_ptr<const Producer::RenderSurface> _surface;
    std::unique_ptr<SwapBackend> _backend;
    std::string _limitation;
};

} // namespace platform
