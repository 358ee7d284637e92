#include "EglWindow.h"

#include "BufferLayout.h"
#include "Connecting.h"
#include "ConnectionEnd.h"
#include "ContextCheck.h"
#include "EglConfigChoice.h"
#include "EglSwapInterval.h"
#include "SeatKeyboard.h"
#include "Watchdog.h"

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
// wl_surface.set_buffer_scale came with wl_compositor version 3.
constexpr std::uint32_t bufferScaleSince = 3;
} // namespace

// The compositor's events for the window, on the frame-loop thread; those of
// its xdg-shell objects are in ShellEvents.
struct EglWindowListeners {
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version)
    {
        auto* w = static_cast<EglWindow*>(data);
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !w->_compositor) {
            // Below 6, whose surface events the surface listener leaves out.
            w->_compositorVersion = std::min(version, 4u);
            w->_compositor.reset(static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, w->_compositorVersion)));
        } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && !w->_wmBase) {
            w->_wmBase.reset(static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1)));
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            w->_outputs.bind(registry, name, version);
        } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
            w->_outputs.bindXdgOutputManager(registry, name, version);
        } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 && !w->_viewporter) {
            w->_viewporter.reset(
                static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1)));
        } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0 &&
                   !w->_fractionalScaleManager) {
            w->_fractionalScaleManager.reset(static_cast<wp_fractional_scale_manager_v1*>(
                wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1)));
        } else if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0 &&
                   !w->_idleInhibitManager) {
            w->_idleInhibitManager.reset(static_cast<zwp_idle_inhibit_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1)));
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
    static const wl_surface_listener surface;

    static void preferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale)
    {
        auto* w = static_cast<EglWindow*>(data);
        w->_preferredScale = scale;
        w->_preferredScaleChanged = true;
    }
    static constexpr wp_fractional_scale_v1_listener fractionalScale{preferredScale};
};

// enter and leave; the rest (libwayland 1.22's preferred_buffer_scale and
// preferred_buffer_transform, where the header has them) left null: they are
// sent only to a wl_compositor bound at version 6, and it is bound at 4.
const wl_surface_listener EglWindowListeners::surface = [] {
    wl_surface_listener listener{};
    listener.enter = enter;
    listener.leave = leave;
    return listener;
}();

EglWindow::EglWindow() = default;

EglWindow::~EglWindow() = default;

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
    _display.reset(wl_display_connect(nullptr));
    if (!_display) {
        error = notConnected(errno, _displayName, lastLibraryMessage());
        return false;
    }
    _registry.reset(wl_display_get_registry(_display.get()));
    wl_registry_add_listener(_registry.get(), &EglWindowListeners::registry, this);
    // The globals, then what the outputs say once bound.
    for (int round = 0; round < 2; ++round) {
        const Roundtrip answer = roundtripWithin(_display.get(), posix::serverAnswerBound);
        if (answer != Roundtrip::answered) {
            error = unanswered(answer, errno, _displayName, _where);
            return false;
        }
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
    if (!_shell.open(_display.get(), error))
        return false;
    _shell.take(_wmBase.get());
    return createSurface(border, error) && createContext(error);
}

bool EglWindow::createSurface(bool border, std::string& error)
{
    wl_surface* surface = wl_compositor_create_surface(_compositor.get());
    _surface.reset(surface);
    wl_surface_add_listener(surface, &EglWindowListeners::surface, this);
    // A viewport gives the surface its logical size at a fractional scale:
    // the compositor's preferred one, or the output's own ratio of pixels.
    if (_viewporter)
        _viewport.reset(wp_viewporter_get_viewport(_viewporter.get(), surface));
    if (_viewport && _fractionalScaleManager) {
        _fractionalScale.reset(
            wp_fractional_scale_manager_v1_get_fractional_scale(_fractionalScaleManager.get(), surface));
        wp_fractional_scale_v1_add_listener(_fractionalScale.get(), &EglWindowListeners::fractionalScale, this);
    }
    // A meter left running is not to be blanked or locked while its window
    // is shown, where the compositor offers the means.
    if (_idleInhibitManager)
        _idleInhibitor.reset(zwp_idle_inhibit_manager_v1_create_inhibitor(_idleInhibitManager.get(), surface));
    _xdgSurface.reset(xdg_wm_base_get_xdg_surface(_wmBase.get(), surface));
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(_xdgSurface.get());
    _toplevel.reset(toplevel);
    _shell.listenTo(_xdgSurface.get(), toplevel);
    xdg_toplevel_set_title(toplevel, "swapmeter");
    // The desktop entry's name, so that the compositor finds its icon.
    xdg_toplevel_set_app_id(toplevel, "swapmeter");
    // Fullscreen on the output the compositor picks; a fullscreen toplevel
    // has no decorations.
    if (border)
        xdg_toplevel_set_maximized(toplevel);
    else
        xdg_toplevel_set_fullscreen(toplevel, nullptr);
    wl_surface_commit(surface);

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
            error = brokenConnection(_display.get(), _where) + " while making the window";
            return false;
        }
    }
    return true;
}

bool EglWindow::createContext(std::string& error)
{
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, _display.get(), nullptr);
    _eglDisplay = {display, {}};
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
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
    eglChooseConfig(display, attributes, nullptr, 0, &count);
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count > 0 ? count : 0));
    if (count > 0)
        eglChooseConfig(display, attributes, configs.data(), count, &count);
    std::vector<EglConfigTraits> traits;
    for (EGLConfig config : configs) {
        EglConfigTraits t;
        eglGetConfigAttrib(display, config, EGL_RED_SIZE, &t.red);
        eglGetConfigAttrib(display, config, EGL_GREEN_SIZE, &t.green);
        eglGetConfigAttrib(display, config, EGL_BLUE_SIZE, &t.blue);
        eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &t.alpha);
        eglGetConfigAttrib(display, config, EGL_DEPTH_SIZE, &t.depth);
        traits.push_back(t);
    }
    const int chosen = chooseOpaqueConfig(traits);
    if (chosen < 0) {
        error = _where + " has no EGL config for desktop OpenGL with RGB8 and a depth buffer";
        return false;
    }
    _config = configs[static_cast<std::size_t>(chosen)];

    applySize();
    _eglWindow.reset(wl_egl_window_create(_surface.get(), static_cast<int>(_width), static_cast<int>(_height)));
    _eglSurface = {_eglWindow ? eglCreateWindowSurface(display, _config,
                                                       reinterpret_cast<EGLNativeWindowType>(_eglWindow.get()), nullptr)
                              : EGL_NO_SURFACE,
                   {display}};
    if (!_eglSurface) {
        error = "cannot make an EGL surface for the window on " + _where;
        return false;
    }
    _context = {eglCreateContext(display, _config, EGL_NO_CONTEXT, nullptr), {display}};
    if (!_context || !eglMakeCurrent(display, _eglSurface.get(), _eglSurface.get(), _context.get())) {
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
    wl_display* display = _display.get();
    const bool shellHere = !_shell.keyboardDispatches();
    if (shellHere && wl_display_dispatch_queue_pending(display, _shell.queue()) < 0)
        return false;
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0)
            return false;
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return false;
    }
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    int ready;
    do
        ready = poll(&fd, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready > 0) {
        if (wl_display_read_events(display) < 0)
            return false;
    } else {
        wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0)
        return false;
    return !shellHere || wl_display_dispatch_queue_pending(display, _shell.queue()) >= 0;
}

void EglWindow::applySize()
{
    SizeNews news;
    if (const auto configure = _shell.takeConfigure()) {
        news.configure = LogicalSize{configure->width, configure->height};
        xdg_surface_ack_configure(_xdgSurface.get(), configure->serial);
        // What was read with the configure (the keyboard thread may have
        // read it) is taken in with it.
        if (wl_display_dispatch_pending(_display.get()) < 0 && !_shell.connectionCut())
            lostConnection();
    }
    const Outputs::Changes changes = _outputs.takeChanges();
    news.outputsChanged = changes.outputs;
    news.enteredChanged = changes.entered;
    news.preferredScaleChanged = std::exchange(_preferredScaleChanged, false);
    const OutputChoice output = _outputs.choice();
    news.outputSize = output.logicalSize;
    news.outputPixels = _viewport ? output.pixels : std::nullopt;
    news.outputScale = _compositorVersion >= bufferScaleSince ? output.scale : 1;
    news.preferredScale = _viewport ? _preferredScale : 0;
    news.now = std::chrono::steady_clock::now();
    const SizeStep step = chooseSize(_size, news);
    _size = step.state;
    if (step.size)
        giveSurface(*step.size);
}

// The size and scale go to the compositor with the next frame's commit, which
// the configure's acknowledgement precedes, and the GL surface takes the
// buffer's size for that frame.
void EglWindow::giveSurface(const SurfaceSize& size)
{
    const BufferLayout& layout = size.buffer;
    const int logicalWidth = size.logicalWidth;
    const int logicalHeight = size.logicalHeight;
    if (layout.bufferScale != _bufferScale) {
        wl_surface_set_buffer_scale(_surface.get(), layout.bufferScale);
        _bufferScale = layout.bufferScale;
    }
    if (_viewport && (layout.viewport || _viewportSet) &&
        (layout.viewport != _viewportSet || logicalWidth != _logicalWidth || logicalHeight != _logicalHeight)) {
        // -1 x -1 unsets it: the surface's size is the buffer's over its scale again.
        wp_viewport_set_destination(_viewport.get(), layout.viewport ? logicalWidth : -1,
                                    layout.viewport ? logicalHeight : -1);
        _viewportSet = layout.viewport;
    }
    if (logicalWidth != _logicalWidth || logicalHeight != _logicalHeight) {
        _logicalWidth = logicalWidth;
        _logicalHeight = logicalHeight;
        // Every pixel is drawn opaque; the compositor need not blend what lies below.
        wl_region* opaque = wl_compositor_create_region(_compositor.get());
        wl_region_add(opaque, 0, 0, logicalWidth, logicalHeight);
        wl_surface_set_opaque_region(_surface.get(), opaque);
        wl_region_destroy(opaque);
    }
    if (static_cast<unsigned int>(layout.width) == _width && static_cast<unsigned int>(layout.height) == _height)
        return;
    _width = static_cast<unsigned int>(layout.width);
    _height = static_cast<unsigned int>(layout.height);
    if (_eglWindow)
        wl_egl_window_resize(_eglWindow.get(), layout.width, layout.height, 0, 0);
}

void EglWindow::swapBuffers()
{
    eglSwapBuffers(_eglDisplay.get(), _eglSurface.get());
    if (wl_display_get_error(_display.get()) != 0 || !readEvents(0)) {
        // Cut by the keyboard thread for a close request: the loop ends now.
        if (_shell.connectionCut())
            return;
        lostConnection();
    }
    applySize();
}

void EglWindow::lostConnection() const
{
    endForBrokenConnection(_display.get(), _where);
}

// The handoff of the shell queue: from here the keyboard thread dispatches it,
// SeatKeyboard::open's round trips on it first (still on this thread, before
// that thread starts); the loan's end, once the keyboard's objects on the
// queue are gone, gives it back to the frame loop.
std::unique_ptr<KeyboardBackend> EglWindow::openKeyboard(std::string& error)
{
    return SeatKeyboard::open(_display.get(), _where, _shell.lendToKeyboardThread(), error);
}

std::unique_ptr<SwapBackend> EglWindow::openSwapControl(std::string& limitation) const
{
    return EglSwapInterval::open(_eglDisplay.get(), _config, limitation);
}

} // namespace platform::wayland
