/*
 * Gives every owning handle the call that frees its object. A macro defines DestroyObject for each
 * Wayland type with that type's own destroy function, while the EGL deleters use the display they
 * carry or are given. The holders must keep the order: EGL surfaces and contexts go before their
 * display is terminated, and Wayland objects before wl_display_disconnect.
 */
#include "OwnedObject.h"

#include "fractional-scale-v1-client-protocol.h"
#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>
#include <wayland-egl.h>

namespace platform::wayland {

// Each use defines a specialisation declared in OwnedObject.h; a type declared there but left out
// here fails at link time once used. No null check is needed under unique_ptr, which skips its
// deleter for null.
#define SWAPMETER_DESTROYED_BY(Object, destroy)                                                                \
    template <>                                                                                                \
    void DestroyObject<Object>::operator()(Object* object) const                                               \
    {                                                                                                          \
        destroy(object);                                                                                       \
    }
SWAPMETER_DESTROYED_BY(wl_compositor, wl_compositor_destroy)
SWAPMETER_DESTROYED_BY(wl_display, wl_display_disconnect)
SWAPMETER_DESTROYED_BY(wl_egl_window, wl_egl_window_destroy)
SWAPMETER_DESTROYED_BY(wl_event_queue, wl_event_queue_destroy)
SWAPMETER_DESTROYED_BY(wl_registry, wl_registry_destroy)
SWAPMETER_DESTROYED_BY(wl_seat, wl_seat_destroy)
SWAPMETER_DESTROYED_BY(wl_surface, wl_surface_destroy)
SWAPMETER_DESTROYED_BY(wp_fractional_scale_manager_v1, wp_fractional_scale_manager_v1_destroy)
SWAPMETER_DESTROYED_BY(wp_fractional_scale_v1, wp_fractional_scale_v1_destroy)
SWAPMETER_DESTROYED_BY(wp_viewport, wp_viewport_destroy)
SWAPMETER_DESTROYED_BY(wp_viewporter, wp_viewporter_destroy)
SWAPMETER_DESTROYED_BY(xdg_surface, xdg_surface_destroy)
SWAPMETER_DESTROYED_BY(xdg_toplevel, xdg_toplevel_destroy)
SWAPMETER_DESTROYED_BY(xdg_wm_base, xdg_wm_base_destroy)
SWAPMETER_DESTROYED_BY(zwp_idle_inhibit_manager_v1, zwp_idle_inhibit_manager_v1_destroy)
SWAPMETER_DESTROYED_BY(zwp_idle_inhibitor_v1, zwp_idle_inhibitor_v1_destroy)
SWAPMETER_DESTROYED_BY(zxdg_output_manager_v1, zxdg_output_manager_v1_destroy)
SWAPMETER_DESTROYED_BY(zxdg_output_v1, zxdg_output_v1_destroy)
#undef SWAPMETER_DESTROYED_BY

void EglSurfaceOf::operator()(EGLSurface surface) const
{
    eglDestroySurface(display, surface);
}

void EglContextOf::operator()(EGLContext context) const
{
    // EGL puts off destroying a context that is still current, so this must run on the thread that
    // has it current.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
}

void EglDisplayEnd::operator()(EGLDisplay display) const
{
    // Termination likewise spares what is still current; releasing the thread then drops its hold
    // on it.
    eglTerminate(display);
    eglReleaseThread();
}

} // namespace platform::wayland
