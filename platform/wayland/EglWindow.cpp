#include "EglWindow.h"

#include "BufferLayout.h"
#include "ConnectionEnd.h"
#include "ContextCheck.h"
#include "Descriptors.h"
#include "EglConfigChoice.h"
#include "EglSwapInterval.h"
#include "SeatKeyboard.h"

#include "fractional-scale-v1-client-protocol.h"
#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>
#include <wayland-egl.h>

#include <EGL/eglext.h>
#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <vector>

namespace platform::wayland {

namespace {
constexpr int configureTimeoutMs = 5000;
// Used when the compositor leaves the size to the window and no output says its own.
constexpr int fallbackWidth = 640;
constexpr int fallbackHeight = 480;
// wl_surface.set_buffer_scale came with wl_compositor version 3.
constexpr std::uint32_t bufferScaleSince = 3;
// How long an output's new scale waits for the configure that should follow.
// A compositor sends it at once, but a busy one (sway on a loaded machine)
// can take more than 100 ms; until then the buffer keeps the old scale and
// the old logical size, so its pixels still match the output's.
constexpr std::chrono::milliseconds outputChangeWait{1000};

// Why libwayland could not find the compositor's socket, when the cause is
// one of the environment's: it needs XDG_RUNTIME_DIR for a name that is not a path.
std::string runtimeDirectoryFault(const std::string& displayName)
{
    if (!displayName.empty() && displayName.front() == '/')
        return {};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return "XDG_RUNTIME_DIR is not set, so its socket cannot be found";
    if (*runtime != '/')
        return "XDG_RUNTIME_DIR ('" + std::string(runtime) + "') is not an absolute path, so its socket cannot be found";
    return {};
}
} // namespace

// The compositor's events for the window, on the frame-loop thread; those of
// its xdg-shell objects are in ShellEvents.
struct EglWindowListeners {
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version)
    {
        auto* w = static_cast<EglWindow*>(data);
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !w->_compositor) {
            w->_compositorVersion = std::min(version, 4u);
            w->_compositor = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, w->_compositorVersion));
        } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && !w->_wmBase) {
            w->_wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            w->_outputs.bind(registry, name, version);
        } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
            w->_outputs.bindXdgOutputManager(registry, name, version);
        } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 && !w->_viewporter) {
            w->_viewporter =
                static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
        } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0 &&
                   !w->_fractionalScaleManager) {
            w->_fractionalScaleManager = static_cast<wp_fractional_scale_manager_v1*>(
                wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
        } else if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0 &&
                   !w->_idleInhibitManager) {
            w->_idleInhibitManager = static_cast<zwp_idle_inhibit_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
        }
    }
    static void globalRemove(void* data, wl_registry*, std::uint32_t name)
    {
        static_cast<EglWindow*>(data)->_outputs.remove(name);
    }
    static constexpr wl_registry_listener registry{global, globalRemove};

    static void enter(void* data, wl_surface*, wl_output* output)
    {
        static_cast<EglWindow*>(data)->_outputs.entered(output);
    }
    static void leave(void* data, wl_surface*, wl_output* output)
    {
        static_cast<EglWindow*>(data)->_outputs.left(output);
    }
    static constexpr wl_surface_listener surface{enter, leave};

    static void preferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale)
    {
        auto* w = static_cast<EglWindow*>(data);
        w->_preferredScale = scale;
        w->_sizeStale = true;
    }
    static constexpr wp_fractional_scale_v1_listener fractionalScale{preferredScale};
};

bool EglWindow::connect(std::string& error)
{
    keepLibraryMessages();
    const char* name = std::getenv("WAYLAND_DISPLAY");
    _displayName = name && *name ? name : "wayland-0";
    _where = "the Wayland compositor '" + _displayName + "'";
    const std::string environmentFault = runtimeDirectoryFault(_displayName);
    if (!environmentFault.empty()) {
        error = "cannot open the Wayland display '" + _displayName + "': " + environmentFault;
        return false;
    }
    _display = wl_display_connect(nullptr);
    if (!_display) {
        const int cause = errno;
        const std::string shortage = posix::descriptorShortage();
        const std::string said = lastLibraryMessage();
        error = "cannot open the Wayland display '" + _displayName + "': " +
                (!shortage.empty() ? shortage
                 : !said.empty()   ? said
                                   : std::string(std::strerror(cause)) + " (is a compositor running there?)");
        return false;
    }
    _registry = wl_display_get_registry(_display);
    wl_registry_add_listener(_registry, &EglWindowListeners::registry, this);
    // The globals, then what the outputs say once bound.
    if (wl_display_roundtrip(_display) < 0 || wl_display_roundtrip(_display) < 0) {
        error = "cannot talk to " + _where;
        return false;
    }
    if (!_compositor || !_wmBase) {
        error = _where + " offers no " + (_compositor ? "xdg-shell (xdg_wm_base)" : "wl_compositor");
        return false;
    }
    return true;
}

bool EglWindow::create(bool border, std::string& error)
{
    if (!_display && !connect(error))
        return false;
    if (!_shell.open(_display, error))
        return false;
    _shell.take(_wmBase);
    return createSurface(border, error) && createContext(error);
}

bool EglWindow::createSurface(bool border, std::string& error)
{
    _surface = wl_compositor_create_surface(_compositor);
    wl_surface_add_listener(_surface, &EglWindowListeners::surface, this);
    // The compositor's fractional scale is of use only with a viewport to
    // give the surface its logical size.
    if (_viewporter && _fractionalScaleManager) {
        _viewport = wp_viewporter_get_viewport(_viewporter, _surface);
        _fractionalScale = wp_fractional_scale_manager_v1_get_fractional_scale(_fractionalScaleManager, _surface);
        wp_fractional_scale_v1_add_listener(_fractionalScale, &EglWindowListeners::fractionalScale, this);
    }
    // A meter left running is not to be blanked or locked while its window
    // is shown, where the compositor offers the means.
    if (_idleInhibitManager)
        _idleInhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(_idleInhibitManager, _surface);
    _xdgSurface = xdg_wm_base_get_xdg_surface(_wmBase, _surface);
    _toplevel = xdg_surface_get_toplevel(_xdgSurface);
    _shell.listenTo(_xdgSurface, _toplevel);
    xdg_toplevel_set_title(_toplevel, "swapmeter");
    // The desktop entry's name, so that the compositor finds its icon.
    xdg_toplevel_set_app_id(_toplevel, "swapmeter");
    // Fullscreen on the output the compositor picks; a fullscreen toplevel
    // has no decorations.
    if (border)
        xdg_toplevel_set_maximized(_toplevel);
    else
        xdg_toplevel_set_fullscreen(_toplevel, nullptr);
    wl_surface_commit(_surface);

    // The first configure says the size; nothing may be drawn before it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(configureTimeoutMs);
    while (!_shell.configuredOnce()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            error = _where + " did not configure the window within 5 s";
            return false;
        }
        if (!readEvents(static_cast<int>(left))) {
            error = brokenConnection(_display, _where) + " while making the window";
            return false;
        }
    }
    return true;
}

bool EglWindow::createContext(std::string& error)
{
    _eglDisplay = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, _display, nullptr);
    EGLint major = 0, minor = 0;
    if (_eglDisplay == EGL_NO_DISPLAY || !eglInitialize(_eglDisplay, &major, &minor)) {
        error = "cannot initialize EGL on " + _where;
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "EGL on " + _where + " offers no desktop OpenGL";
        return false;
    }
    const EGLint attributes[] = {
        EGL_SURFACE_TYPE, EGL_WINDOW_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, 8,
        EGL_GREEN_SIZE, 8,
        EGL_BLUE_SIZE, 8,
        EGL_DEPTH_SIZE, 24,
        EGL_NONE,
    };
    EGLint count = 0;
    eglChooseConfig(_eglDisplay, attributes, nullptr, 0, &count);
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count > 0 ? count : 0));
    if (count > 0)
        eglChooseConfig(_eglDisplay, attributes, configs.data(), count, &count);
    std::vector<EglConfigTraits> traits;
    for (EGLConfig config : configs) {
        EglConfigTraits t;
        eglGetConfigAttrib(_eglDisplay, config, EGL_RED_SIZE, &t.red);
        eglGetConfigAttrib(_eglDisplay, config, EGL_GREEN_SIZE, &t.green);
        eglGetConfigAttrib(_eglDisplay, config, EGL_BLUE_SIZE, &t.blue);
        eglGetConfigAttrib(_eglDisplay, config, EGL_ALPHA_SIZE, &t.alpha);
        eglGetConfigAttrib(_eglDisplay, config, EGL_DEPTH_SIZE, &t.depth);
        traits.push_back(t);
    }
    const int chosen = chooseOpaqueConfig(traits);
    if (chosen < 0) {
        error = _where + " has no EGL config for desktop OpenGL with RGB8 and a depth buffer";
        return false;
    }
    _config = configs[static_cast<std::size_t>(chosen)];

    applySize();
    _eglWindow = wl_egl_window_create(_surface, static_cast<int>(_width), static_cast<int>(_height));
    _eglSurface = _eglWindow ? eglCreateWindowSurface(_eglDisplay, _config,
                                                      reinterpret_cast<EGLNativeWindowType>(_eglWindow), nullptr)
                             : EGL_NO_SURFACE;
    if (_eglSurface == EGL_NO_SURFACE) {
        error = "cannot make an EGL surface for the window on " + _where;
        return false;
    }
    _context = eglCreateContext(_eglDisplay, _config, EGL_NO_CONTEXT, nullptr);
    if (_context == EGL_NO_CONTEXT || !eglMakeCurrent(_eglDisplay, _eglSurface, _eglSurface, _context)) {
        error = "cannot make an OpenGL context current on " + _where;
        return false;
    }
    const auto text = [](GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); };
    if (const std::string why = contextCannotDraw(text(GL_VERSION), text(GL_RENDERER)); !why.empty()) {
        error = "the OpenGL context on " + _where + " cannot draw: " + why;
        return false;
    }
    return true;
}

// The display's events, read alongside the keyboard thread, which reads the
// same connection. While that thread does not run, the window's xdg-shell
// queue is dispatched here too; nobody else reads then, so whatever reached
// that queue did so in an earlier call, and is dispatched before the wait.
bool EglWindow::readEvents(int timeoutMs)
{
    const bool shellHere = !_shell.keyboardDispatches();
    if (shellHere && wl_display_dispatch_queue_pending(_display, _shell.queue()) < 0)
        return false;
    while (wl_display_prepare_read(_display) != 0)
        if (wl_display_dispatch_pending(_display) < 0)
            return false;
    if (wl_display_flush(_display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(_display);
        return false;
    }
    pollfd fd{wl_display_get_fd(_display), POLLIN, 0};
    int ready;
    do
        ready = poll(&fd, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready > 0) {
        if (wl_display_read_events(_display) < 0)
            return false;
    } else {
        wl_display_cancel_read(_display);
    }
    if (wl_display_dispatch_pending(_display) < 0)
        return false;
    return !shellHere || wl_display_dispatch_queue_pending(_display, _shell.queue()) >= 0;
}

// The surface's logical size is the configure's (else the outputs', else a
// fallback); its buffer is that at the scale the compositor wants. Both go to
// the compositor with the next frame's commit, which the acknowledgement
// precedes, and the GL surface takes the buffer's size for that frame.
// An output's new scale waits until the configured size is the output's new
// logical size (sway sends the scale first, then the configure that brings
// that size; mutter the configure first), unless the size is the window's own
// or no such configure comes soon, even when it comes with the surface's
// first enter (sway's, on a busy machine); a new preferred scale, or the
// surface moving to other outputs, takes effect at once.
void EglWindow::applySize()
{
    const auto configure = _shell.takeConfigure();
    if (configure) {
        _configuredWidth = configure->width;
        _configuredHeight = configure->height;
        xdg_surface_ack_configure(_xdgSurface, configure->serial);
        _sizeStale = true;
        // What was read with the configure (the keyboard thread may have
        // read it) is taken in with it.
        if (wl_display_dispatch_pending(_display) < 0 && !_shell.connectionCut())
            lostConnection();
    }
    const Outputs::Changes changes = _outputs.takeChanges();
    const auto now = std::chrono::steady_clock::now();
    if (changes.outputs && !_outputsChangedAt)
        _outputsChangedAt = now;
    const bool ownSize = _configuredWidth <= 0 || _configuredHeight <= 0;
    const std::optional<LogicalSize> outputSize = _outputs.logicalSize();
    const bool sizeAgrees =
        outputSize && outputSize->width == _configuredWidth && outputSize->height == _configuredHeight;
    if (_outputsChangedAt && (sizeAgrees || ownSize || now - *_outputsChangedAt >= outputChangeWait))
        _sizeStale = true;
    if (changes.entered && !_outputsChangedAt)
        _sizeStale = true;
    if (!_sizeStale)
        return;
    _outputsChangedAt.reset();
    _sizeStale = false;
    const LogicalSize fallbackSize = outputSize.value_or(LogicalSize{fallbackWidth, fallbackHeight});
    const int logicalWidth = _configuredWidth > 0 ? _configuredWidth : fallbackSize.width;
    const int logicalHeight = _configuredHeight > 0 ? _configuredHeight : fallbackSize.height;
    const BufferLayout layout = layoutBuffer(logicalWidth, logicalHeight,
                                             _compositorVersion >= bufferScaleSince ? _outputs.scale() : 1,
                                             _viewport ? _preferredScale : 0);
    if (layout.bufferScale != _bufferScale) {
        wl_surface_set_buffer_scale(_surface, layout.bufferScale);
        _bufferScale = layout.bufferScale;
    }
    if (_viewport && (layout.viewport || _viewportSet) &&
        (layout.viewport != _viewportSet || logicalWidth != _logicalWidth || logicalHeight != _logicalHeight)) {
        // -1 x -1 unsets it: the surface's size is the buffer's over its scale again.
        wp_viewport_set_destination(_viewport, layout.viewport ? logicalWidth : -1, layout.viewport ? logicalHeight : -1);
        _viewportSet = layout.viewport;
    }
    if (logicalWidth != _logicalWidth || logicalHeight != _logicalHeight) {
        _logicalWidth = logicalWidth;
        _logicalHeight = logicalHeight;
        // Every pixel is drawn opaque; the compositor need not blend what lies below.
        wl_region* opaque = wl_compositor_create_region(_compositor);
        wl_region_add(opaque, 0, 0, logicalWidth, logicalHeight);
        wl_surface_set_opaque_region(_surface, opaque);
        wl_region_destroy(opaque);
    }
    if (static_cast<unsigned int>(layout.width) == _width && static_cast<unsigned int>(layout.height) == _height)
        return;
    _width = static_cast<unsigned int>(layout.width);
    _height = static_cast<unsigned int>(layout.height);
    if (_eglWindow)
        wl_egl_window_resize(_eglWindow, layout.width, layout.height, 0, 0);
}

void EglWindow::swapBuffers()
{
    eglSwapBuffers(_eglDisplay, _eglSurface);
    if (wl_display_get_error(_display) != 0 || !readEvents(0)) {
        // Cut by the keyboard thread for a close request: the loop ends now.
        if (_shell.connectionCut())
            return;
        lostConnection();
    }
    applySize();
}

void EglWindow::lostConnection() const
{
    endForBrokenConnection(_display, _where);
}

std::unique_ptr<KeyboardBackend> EglWindow::openKeyboard(std::string& error)
{
    return SeatKeyboard::open(_display, _where, _shell, error);
}

std::unique_ptr<SwapBackend> EglWindow::openSwapControl(std::string& limitation) const
{
    return EglSwapInterval::open(_eglDisplay, _config, limitation);
}

void EglWindow::release()
{
    if (_eglDisplay != EGL_NO_DISPLAY) {
        eglMakeCurrent(_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (_context != EGL_NO_CONTEXT)
            eglDestroyContext(_eglDisplay, _context);
        if (_eglSurface != EGL_NO_SURFACE)
            eglDestroySurface(_eglDisplay, _eglSurface);
        eglTerminate(_eglDisplay);
        eglReleaseThread();
    }
    if (_eglWindow)
        wl_egl_window_destroy(_eglWindow);
    if (_fractionalScale)
        wp_fractional_scale_v1_destroy(_fractionalScale);
    if (_idleInhibitor)
        zwp_idle_inhibitor_v1_destroy(_idleInhibitor);
    if (_viewport)
        wp_viewport_destroy(_viewport);
    if (_toplevel)
        xdg_toplevel_destroy(_toplevel);
    if (_xdgSurface)
        xdg_surface_destroy(_xdgSurface);
    if (_surface)
        wl_surface_destroy(_surface);
    if (_wmBase)
        xdg_wm_base_destroy(_wmBase);
    if (_fractionalScaleManager)
        wp_fractional_scale_manager_v1_destroy(_fractionalScaleManager);
    if (_viewporter)
        wp_viewporter_destroy(_viewporter);
    if (_idleInhibitManager)
        zwp_idle_inhibit_manager_v1_destroy(_idleInhibitManager);
    _outputs.clear();
    if (_compositor)
        wl_compositor_destroy(_compositor);
    if (_registry)
        wl_registry_destroy(_registry);
    // Its proxies are gone; the queue can go.
    _shell.close();
    if (_display)
        wl_display_disconnect(_display);
    _eglDisplay = EGL_NO_DISPLAY;
    _context = EGL_NO_CONTEXT;
    _eglSurface = EGL_NO_SURFACE;
    _eglWindow = nullptr;
    _fractionalScale = nullptr;
    _idleInhibitor = nullptr;
    _idleInhibitManager = nullptr;
    _viewport = nullptr;
    _toplevel = nullptr;
    _xdgSurface = nullptr;
    _surface = nullptr;
    _wmBase = nullptr;
    _fractionalScaleManager = nullptr;
    _viewporter = nullptr;
    _compositor = nullptr;
    _registry = nullptr;
    _display = nullptr;
    _width = _height = 0;
    _logicalWidth = _logicalHeight = 0;
    _bufferScale = 1;
    _viewportSet = false;
    _sizeStale = true;
    _outputsChangedAt.reset();
}

EglWindow::~EglWindow()
{
    release();
}

} // namespace platform::wayland
