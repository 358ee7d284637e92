// The program's window on a Wayland compositor: an xdg-shell toplevel,
// fullscreen, drawn with desktop OpenGL through EGL at the pixel size of the
// outputs it is on (their integer scale, or through the viewporter a
// fractional one: the compositor's, else the output's own ratio of pixels to
// logical units, OutputChoice); its size comes from the compositor's configure
// events, or from the outputs when the compositor leaves it to the window
// (SizeChoice). The compositor's close request and its pings go to the
// keyboard thread (ShellEvents), which answers them even while a frame lasts
// long. RenderSurface's backend on Wayland.
//
// Who does what on the window's one connection (wl_display), which both
// threads use; each queue is dispatched by one thread at a time:
//
// | what                         | frame-loop thread              | keyboard thread (SeatKeyboard) |
// |------------------------------|--------------------------------|--------------------------------|
// | reads the socket, flushes    | readEvents(); Mesa in          | run(), beside it, for the      |
// |                              | eglSwapBuffers                 | shell queue                    |
// | default queue: registry,     | dispatches (connect,           | never                          |
// | outputs, surface enter and   | readEvents, applySize)         |                                |
// | leave, fractional scale      |                                |                                |
// | Mesa's own queues (frame     | eglSwapBuffers                 | never                          |
// | callbacks)                   |                                |                                |
// | shell queue (ShellEvents):   | dispatches until openKeyboard  | dispatches from then until the |
// | pings, configures, close;    | lends it (SeatKeyboard::open's | keyboard goes, whose end gives |
// | the keyboard's registry,     | round trips still run here,    | the queue back                 |
// | seat and wl_keyboard         | before the thread starts)      |                                |
// | configures                   | takes them (applySize)         | stores them while it dispatches|
// | cuts the connection          | never                          | only once a close request has  |
// | (shutdown(2))                |                                | left the frame loop 100 ms to  |
// |                              |                                | end (cutWhenOverdue)           |
// | reports it lost              | yes, unless it was cut         | yes, until it cuts it          |
// | disconnects                  | when the window goes, after    | never                          |
// |                              | the keyboard thread was joined |                                |
#pragma once

#include "Outputs.h"
#include "Owned.h"
#include "OwnedObject.h"
#include "ShellEvents.h"
#include "SizeChoice.h"
#include "WindowBackend.h"

#include <EGL/egl.h>

#include <cstdint>
#include <string>

namespace platform::wayland {

class EglWindow : public WindowBackend {
public:
    EglWindow();
    ~EglWindow() override;

    // Whether the compositor WAYLAND_DISPLAY names answers and offers what
    // the window needs; false with `error`. realize() goes on from there.
    bool connect(std::string& error);

    // Presents the back buffer, then takes in the window's events: its size and scale.
    void swapBuffers() override;

    // The seat's keyboard; the shell queue passes to its thread (see above).
    std::unique_ptr<KeyboardBackend> openKeyboard(std::string& error) override;
    std::unique_ptr<SwapBackend> openSwapControl(std::string& limitation) const override;

protected:
    bool create(bool border, std::string& error) override;

private:
    friend struct EglWindowListeners;
    bool createSurface(bool border, std::string& error);
    bool createContext(std::string& error);
    // Takes in what the compositor has sent, waiting for at most `timeoutMs`
    // (0: what is there); false when the connection is broken.
    bool readEvents(int timeoutMs);
    // Acknowledges the last configure, and gives the surface and its buffer
    // the size and scale chooseSize() says, when it says one.
    void applySize();
    void giveSurface(const SurfaceSize& size);
    [[noreturn]] void lostConnection() const;

    std::string _displayName;
    std::string _where; // "the Wayland compositor 'NAME'", for messages
    std::uint32_t _compositorVersion = 0;
    // The objects, each freed in the reverse order of these members when the
    // window goes (the connection last, the queue just before it).
    OwnedObject<wl_display> _display;
    ShellEvents _shell;
    OwnedObject<wl_registry> _registry;
    OwnedObject<wl_compositor> _compositor;
    Outputs _outputs;
    OwnedObject<wp_viewporter> _viewporter;
    OwnedObject<wp_fractional_scale_manager_v1> _fractionalScaleManager;
    OwnedObject<zwp_idle_inhibit_manager_v1> _idleInhibitManager;
    OwnedObject<xdg_wm_base> _wmBase;
    OwnedObject<wl_surface> _surface;
    OwnedObject<xdg_surface> _xdgSurface;
    OwnedObject<xdg_toplevel> _toplevel;
    OwnedObject<wp_viewport> _viewport;
    OwnedObject<wp_fractional_scale_v1> _fractionalScale;
    OwnedObject<zwp_idle_inhibitor_v1> _idleInhibitor; // keeps the screen awake while the surface is shown
    OwnedObject<wl_egl_window> _eglWindow;
    OwnedHandle<EGLDisplay, EglDisplayEnd> _eglDisplay;
    OwnedHandle<EGLSurface, EglSurfaceOf> _eglSurface;
    OwnedHandle<EGLContext, EglContextOf> _context;
    EGLConfig _config = nullptr;
    // The compositor's preferred fractional scale in 120ths (0: none said),
    // and whether it changed since the last frame.
    std::uint32_t _preferredScale = 0;
    bool _preferredScaleChanged = false;
    SizeState _size;
    // What the surface was last given.
    int _logicalWidth = 0;
    int _logicalHeight = 0;
    int _bufferScale = 1;
    bool _viewportSet = false;
};

} // namespace platform::wayland
