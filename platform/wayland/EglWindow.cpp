#include "EglWindow.h"

#include "Descriptors.h"
#include "EglConfigChoice.h"
#include "EglSwapInterval.h"
#include "LostConnection.h"
#include "SeatKeyboard.h"

#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>
#include <wayland-egl.h>

#include <EGL/eglext.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace platform::wayland {

namespace {
constexpr int configureTimeoutMs = 5000;
// Used when the compositor leaves the size to the window and names no output mode.
constexpr int fallbackWidth = 640;
constexpr int fallbackHeight = 480;

// The display's events, read for at most `timeoutMs` (0: what is there),
// alongside the keyboard thread, which reads the same connection; false when
// the connection is broken.
bool readEvents(wl_display* display, int timeoutMs)
{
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
    return wl_display_dispatch_pending(display) >= 0;
}
} // namespace

// The compositor's events for the window, on the frame-loop thread (the
// pings on the keyboard thread, once one runs).
struct EglWindowListeners {
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version)
    {
        auto* w = static_cast<EglWindow*>(data);
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !w->_compositor)
            w->_compositor = static_cast<wl_compositor*>(
                wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
        else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && !w->_wmBase)
            w->_wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        else if (std::strcmp(interface, wl_output_interface.name) == 0 && !w->_output) {
            w->_output = static_cast<wl_output*>(
                wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
            wl_output_add_listener(w->_output, &output, w);
        }
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener registry{global, globalRemove};

    static void ping(void*, xdg_wm_base* wmBase, std::uint32_t serial) { xdg_wm_base_pong(wmBase, serial); }
    static constexpr xdg_wm_base_listener wmBase{ping};

    static void outputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t, const char*, const char*, std::int32_t)
    {
    }
    static void outputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
                           std::int32_t)
    {
        auto* w = static_cast<EglWindow*>(data);
        if (flags & WL_OUTPUT_MODE_CURRENT) {
            w->_outputWidth = width;
            w->_outputHeight = height;
        }
    }
    static void outputDone(void*, wl_output*) {}
    static void outputScale(void*, wl_output*, std::int32_t) {}
    // Bound at version 2: the later events (name, description) never come.
    static constexpr wl_output_listener output{outputGeometry, outputMode, outputDone, outputScale, nullptr, nullptr};

    static void surfaceConfigure(void* data, xdg_surface*, std::uint32_t serial)
    {
        auto* w = static_cast<EglWindow*>(data);
        w->_configureSerial = serial;
        w->_configurePending = true;
        w->_configuredOnce = true;
    }
    static constexpr xdg_surface_listener surface{surfaceConfigure};

    static void toplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*)
    {
        auto* w = static_cast<EglWindow*>(data);
        w->_configuredWidth = width;
        w->_configuredHeight = height;
    }
    static void toplevelClose(void* data, xdg_toplevel*)
    {
        // The program decides when the window goes: the keyboard thread hands
        // the request on as the toolkit's shutdown.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(static_cast<EglWindow*>(data)->_closeFd, &one, sizeof one);
    }
    // xdg_wm_base is bound at version 1: the later events never come.
    static constexpr xdg_toplevel_listener toplevel{toplevelConfigure, toplevelClose, nullptr, nullptr};
};

bool EglWindow::connect(std::string& error)
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    _displayName = name && *name ? name : "wayland-0";
    _where = "the Wayland compositor '" + _displayName + "'";
    _display = wl_display_connect(nullptr);
    if (!_display) {
        const int cause = errno;
        const std::string shortage = posix::descriptorShortage();
        error = "cannot open the Wayland display '" + _displayName + "': " +
                (shortage.empty() ? std::string(std::strerror(cause)) + " (is a compositor running there?)" : shortage);
        return false;
    }
    _registry = wl_display_get_registry(_display);
    wl_registry_add_listener(_registry, &EglWindowListeners::registry, this);
    // The globals, then the output's mode, which its bind sends.
    if (wl_display_roundtrip(_display) < 0 || wl_display_roundtrip(_display) < 0) {
        error = "cannot talk to " + _where;
        return false;
    }
    if (!_compositor || !_wmBase) {
        error = _where + " offers no " + (_compositor ? "xdg-shell (xdg_wm_base)" : "wl_compositor");
        return false;
    }
    xdg_wm_base_add_listener(_wmBase, &EglWindowListeners::wmBase, this);
    return true;
}

bool EglWindow::create(bool border, std::string& error)
{
    if (!_display && !connect(error))
        return false;
    _closeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (_closeFd < 0) {
        const std::string shortage = posix::descriptorShortage();
        error = "cannot make the window's close-request eventfd: " +
                (shortage.empty() ? std::string(std::strerror(errno)) : shortage);
        return false;
    }
    return createSurface(border, error) && createContext(error);
}

bool EglWindow::createSurface(bool border, std::string& error)
{
    _surface = wl_compositor_create_surface(_compositor);
    _xdgSurface = xdg_wm_base_get_xdg_surface(_wmBase, _surface);
    xdg_surface_add_listener(_xdgSurface, &EglWindowListeners::surface, this);
    _toplevel = xdg_surface_get_toplevel(_xdgSurface);
    xdg_toplevel_add_listener(_toplevel, &EglWindowListeners::toplevel, this);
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
    while (!_configuredOnce) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            error = _where + " did not configure the window within 5 s";
            return false;
        }
        if (!readEvents(_display, static_cast<int>(left))) {
            error = "lost the connection to " + _where + " while making the window";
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

    applyConfigure();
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
    return true;
}

// Takes the size the last configure asked for (the output's, when it leaves
// the choice to the window), acknowledges it, and resizes the GL surface.
void EglWindow::applyConfigure()
{
    if (!_configurePending)
        return;
    _configurePending = false;
    const int width = _configuredWidth > 0 ? _configuredWidth : _outputWidth > 0 ? _outputWidth : fallbackWidth;
    const int height = _configuredHeight > 0 ? _configuredHeight : _outputHeight > 0 ? _outputHeight : fallbackHeight;
    xdg_surface_ack_configure(_xdgSurface, _configureSerial);
    if (static_cast<unsigned int>(width) == _width && static_cast<unsigned int>(height) == _height)
        return;
    _width = static_cast<unsigned int>(width);
    _height = static_cast<unsigned int>(height);
    // Every pixel is drawn opaque; the compositor need not blend what lies below.
    wl_region* opaque = wl_compositor_create_region(_compositor);
    wl_region_add(opaque, 0, 0, width, height);
    wl_surface_set_opaque_region(_surface, opaque);
    wl_region_destroy(opaque);
    if (_eglWindow)
        wl_egl_window_resize(_eglWindow, width, height, 0, 0);
}

void EglWindow::swapBuffers()
{
    eglSwapBuffers(_eglDisplay, _eglSurface);
    if (wl_display_get_error(_display) != 0 || !readEvents(_display, 0))
        lostConnection();
    applyConfigure();
}

void EglWindow::lostConnection() const
{
    posix::endForLostConnection("lost the connection to " + _where);
}

std::unique_ptr<KeyboardBackend> EglWindow::openKeyboard(std::string& error)
{
    return SeatKeyboard::open(_display, _where, _wmBase, _closeFd, error);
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
    if (_toplevel)
        xdg_toplevel_destroy(_toplevel);
    if (_xdgSurface)
        xdg_surface_destroy(_xdgSurface);
    if (_surface)
        wl_surface_destroy(_surface);
    if (_wmBase)
        xdg_wm_base_destroy(_wmBase);
    if (_output)
        wl_output_destroy(_output);
    if (_compositor)
        wl_compositor_destroy(_compositor);
    if (_registry)
        wl_registry_destroy(_registry);
    if (_display)
        wl_display_disconnect(_display);
    if (_closeFd >= 0)
        close(_closeFd);
    _eglDisplay = EGL_NO_DISPLAY;
    _context = EGL_NO_CONTEXT;
    _eglSurface = EGL_NO_SURFACE;
    _eglWindow = nullptr;
    _toplevel = nullptr;
    _xdgSurface = nullptr;
    _surface = nullptr;
    _wmBase = nullptr;
    _output = nullptr;
    _compositor = nullptr;
    _registry = nullptr;
    _display = nullptr;
    _closeFd = -1;
    _width = _height = 0;
}

EglWindow::~EglWindow()
{
    release();
}

} // namespace platform::wayland
