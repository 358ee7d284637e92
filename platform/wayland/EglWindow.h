// The program's window on a Wayland compositor: an xdg-shell toplevel,
// fullscreen, drawn with desktop OpenGL through EGL; its size comes from the
// compositor's configure events. The compositor's close request and its pings
// go to the keyboard thread, which answers them even while a frame lasts long.
// RenderSurface's backend on Wayland.
#pragma once

#include "WindowBackend.h"

#include <EGL/egl.h>

#include <string>

struct wl_compositor;
struct wl_display;
struct wl_egl_window;
struct wl_output;
struct wl_registry;
struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_wm_base;

namespace platform::wayland {

class EglWindow : public WindowBackend {
public:
    ~EglWindow() override;

    // Whether the compositor WAYLAND_DISPLAY names answers and offers what
    // the window needs; false with `error`. realize() goes on from there.
    bool connect(std::string& error);

    // Presents the back buffer, then takes in the window's events: its size.
    void swapBuffers() override;

    std::unique_ptr<KeyboardBackend> openKeyboard(std::string& error) override;
    std::unique_ptr<SwapBackend> openSwapControl(std::string& limitation) const override;

protected:
    bool create(bool border, std::string& error) override;
    void release() override;

private:
    friend struct EglWindowListeners;
    bool createSurface(bool border, std::string& error);
    bool createContext(std::string& error);
    // Takes in whatever the compositor has sent without waiting for more.
    void pumpEvents();
    void applyConfigure();
    [[noreturn]] void lostConnection() const;

    std::string _displayName;
    std::string _where; // "the Wayland compositor 'NAME'", for messages
    wl_display* _display = nullptr;
    wl_registry* _registry = nullptr;
    wl_compositor* _compositor = nullptr;
    xdg_wm_base* _wmBase = nullptr;
    wl_output* _output = nullptr;
    wl_surface* _surface = nullptr;
    xdg_surface* _xdgSurface = nullptr;
    xdg_toplevel* _toplevel = nullptr;
    wl_egl_window* _eglWindow = nullptr;
    EGLDisplay _eglDisplay = EGL_NO_DISPLAY;
    EGLConfig _config = nullptr;
    EGLContext _context = EGL_NO_CONTEXT;
    EGLSurface _eglSurface = EGL_NO_SURFACE;
    // What the last toplevel configure asked for (0: the window's choice),
    // the output's current mode, and whether a configure awaits its ack.
    int _configuredWidth = 0;
    int _configuredHeight = 0;
    int _outputWidth = 0;
    int _outputHeight = 0;
    bool _configurePending = false;
    unsigned int _configureSerial = 0;
    bool _configuredOnce = false;
    // Written to on the compositor's close request; the keyboard thread polls it.
    int _closeFd = -1;
};

} // namespace platform::wayland
