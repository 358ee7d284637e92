// The program's window on a Wayland compositor: an xdg-shell toplevel,
// fullscreen, drawn with desktop OpenGL through EGL at the pixel size of the
// outputs it is on (their integer scale, or the compositor's fractional one
// through the viewporter); its size comes from the compositor's configure
// events, or from the outputs when the compositor leaves it to the window.
// The compositor's close request and its pings go to the keyboard thread
// (ShellEvents), which answers them even while a frame lasts long.
// RenderSurface's backend on Wayland.
#pragma once

#include "Outputs.h"
#include "ShellEvents.h"
#include "WindowBackend.h"

#include <EGL/egl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct wl_compositor;
struct wl_display;
struct wl_egl_window;
struct wl_registry;
struct wl_surface;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct wp_viewporter;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_wm_base;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

namespace platform::wayland {

class EglWindow : public WindowBackend {
public:
    ~EglWindow() override;

    // Whether the compositor WAYLAND_DISPLAY names answers and offers what
    // the window needs; false with `error`. realize() goes on from there.
    bool connect(std::string& error);

    // Presents the back buffer, then takes in the window's events: its size and scale.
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
    // Takes in what the compositor has sent, waiting for at most `timeoutMs`
    // (0: what is there); false when the connection is broken.
    bool readEvents(int timeoutMs);
    // Sizes the surface and its buffer as the last configure, the outputs and
    // the scale say, when any of them changed; acknowledges the configure.
    void applySize();
    [[noreturn]] void lostConnection() const;

    std::string _displayName;
    std::string _where; // "the Wayland compositor 'NAME'", for messages
    wl_display* _display = nullptr;
    wl_registry* _registry = nullptr;
    wl_compositor* _compositor = nullptr;
    std::uint32_t _compositorVersion = 0;
    xdg_wm_base* _wmBase = nullptr;
    wp_viewporter* _viewporter = nullptr;
    wp_fractional_scale_manager_v1* _fractionalScaleManager = nullptr;
    zwp_idle_inhibit_manager_v1* _idleInhibitManager = nullptr;
    Outputs _outputs;
    ShellEvents _shell;
    wl_surface* _surface = nullptr;
    xdg_surface* _xdgSurface = nullptr;
    xdg_toplevel* _toplevel = nullptr;
    wp_viewport* _viewport = nullptr;
    wp_fractional_scale_v1* _fractionalScale = nullptr;
    zwp_idle_inhibitor_v1* _idleInhibitor = nullptr; // keeps the screen awake while the surface is shown
    wl_egl_window* _eglWindow = nullptr;
    EGLDisplay _eglDisplay = EGL_NO_DISPLAY;
    EGLConfig _config = nullptr;
    EGLContext _context = EGL_NO_CONTEXT;
    EGLSurface _eglSurface = EGL_NO_SURFACE;
    // What the last configure asked for (0: the window's choice), the
    // compositor's preferred fractional scale in 120ths (0: none said), and
    // what the surface was last given.
    int _configuredWidth = 0;
    int _configuredHeight = 0;
    std::uint32_t _preferredScale = 0;
    bool _sizeStale = true;
    // When the outputs last changed, while that waits for a configure.
    std::optional<std::chrono::steady_clock::time_point> _outputsChangedAt;
    int _logicalWidth = 0;
    int _logicalHeight = 0;
    int _bufferScale = 1;
    bool _viewportSet = false;
};

} // namespace platform::wayland
