// The window system's swap-interval function for one window, looked up by name.
// Availability comes from the extensions the display advertises, never from a
// non-null function pointer: drivers hand out pointers for extensions the
// display does not offer, and calling those can crash.
#pragma once

#include <Producer/RenderSurface.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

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

    // Vertical retraces per buffer swap for the window; does nothing when
    // unavailable. After each change of interval, what the driver keeps is
    // read back where the window system can say: a driver that keeps another
    // (Mesa's vblank_mode, a driver's settings) or refuses the interval is
    // said in one line, once for each interval it keeps instead.
    void setInterval(int interval);

private:
    Producer::ref_ptr<const Producer::RenderSurface> _surface;
    std::unique_ptr<SwapBackend> _backend;
    std::string _limitation;
    int _asked = 0; // the interval last asked for; none yet
    std::set<std::pair<bool, int>> _said; // refused?, kept: the cases said
};

} // namespace platform
