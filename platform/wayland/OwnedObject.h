// Owning handles for the window's Wayland and EGL objects: each is destroyed
// (the display disconnected) when its holder goes. The protocols' destructors
// are inline in their headers, which only the files that use them include:
// each type's is declared here and called in OwnedObject.cpp.
#pragma once

#include <EGL/egl.h>

#include <memory>

struct wl_compositor;
struct wl_display;
struct wl_egl_window;
struct wl_event_queue;
struct wl_registry;
struct wl_seat;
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
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace platform::wayland {

template <class Object>
struct DestroyObject {
    void operator()(Object* object) const;
};
template <class Object>
using OwnedObject = std::unique_ptr<Object, DestroyObject<Object>>;

#define SWAPMETER_OWNED_OBJECT(Object)                                                                         \
    template <>                                                                                                \
    void DestroyObject<Object>::operator()(Object* object) const;
SWAPMETER_OWNED_OBJECT(wl_compositor)
SWAPMETER_OWNED_OBJECT(wl_display)
SWAPMETER_OWNED_OBJECT(wl_egl_window)
SWAPMETER_OWNED_OBJECT(wl_event_queue)
SWAPMETER_OWNED_OBJECT(wl_registry)
SWAPMETER_OWNED_OBJECT(wl_seat)
SWAPMETER_OWNED_OBJECT(wl_surface)
SWAPMETER_OWNED_OBJECT(wp_fractional_scale_manager_v1)
SWAPMETER_OWNED_OBJECT(wp_fractional_scale_v1)
SWAPMETER_OWNED_OBJECT(wp_viewport)
SWAPMETER_OWNED_OBJECT(wp_viewporter)
SWAPMETER_OWNED_OBJECT(xdg_surface)
SWAPMETER_OWNED_OBJECT(xdg_toplevel)
SWAPMETER_OWNED_OBJECT(xdg_wm_base)
SWAPMETER_OWNED_OBJECT(zwp_idle_inhibit_manager_v1)
SWAPMETER_OWNED_OBJECT(zwp_idle_inhibitor_v1)
SWAPMETER_OWNED_OBJECT(zxdg_output_manager_v1)
SWAPMETER_OWNED_OBJECT(zxdg_output_v1)
#undef SWAPMETER_OWNED_OBJECT

// For OwnedHandle: EGL's handles are freed with their display.
struct EglSurfaceOf {
    EGLDisplay display;
    void operator()(EGLSurface surface) const;
};
// Released from the thread first, then destroyed.
struct EglContextOf {
    EGLDisplay display;
    void operator()(EGLContext context) const;
};
// Terminated, and the thread's EGL state released.
struct EglDisplayEnd {
    void operator()(EGLDisplay display) const;
};

} // namespace platform::wayland
