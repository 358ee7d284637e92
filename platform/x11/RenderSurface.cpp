#include "ConfigChoice.h"
#include "Descriptors.h"
#include "RenderSurfaceNative.h"
#include "XErrors.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <vector>

namespace Producer {

namespace {
using platform::x11::ErrorTrap;

// The Motif hints' layout, which window managers still read for "no decorations".
struct MotifWmHints {
    unsigned long flags;
    unsigned long functions;
    unsigned long decorations;
    long inputMode;
    unsigned long status;
};
constexpr unsigned long motifHintsDecorations = 1UL << 1;

GLXFBConfig chooseConfig(Display* display, int screen)
{
    const int attributes[] = {
        GLX_X_RENDERABLE, True,
        GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
        GLX_RENDER_TYPE, GLX_RGBA_BIT,
        GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR,
        GLX_DOUBLEBUFFER, True,
        GLX_RED_SIZE, 8,
        GLX_GREEN_SIZE, 8,
        GLX_BLUE_SIZE, 8,
        GLX_ALPHA_SIZE, 8,
        GLX_DEPTH_SIZE, 24,
        None,
    };
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
    std::vector<platform::x11::ConfigVisual> visuals;
    for (int i = 0; i < count; ++i) {
        platform::x11::ConfigVisual described;
        if (XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[i])) {
            described = {visual->depth, visual->red_mask, visual->green_mask, visual->blue_mask};
            XFree(visual);
        }
        visuals.push_back(described);
    }
    const int chosen = platform::x11::chooseOpaqueConfig(visuals);
    GLXFBConfig config = chosen >= 0 ? configs[chosen] : nullptr;
    if (configs)
        XFree(configs);
    return config;
}

// With the fd limit reached, GLX fails in ways that look like a missing
// visual or driver; name the limit instead.
std::string withCause(const std::string& failure)
{
    const std::string shortage = platform::x11::descriptorShortage();
    return shortage.empty() ? failure : failure + ": " + shortage;
}

// Window managers keep a fullscreen window on the monitors this names, by
// their Xinerama index (top, bottom, left, right edge); without it they keep
// it on the monitor it was on. Ignored where no window manager runs.
void askForFullscreenMonitor(const RenderSurface::Native& n)
{
    const long index = n.placement.xineramaIndex;
    if (!n.fullscreen || index < 0)
        return;
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = n.window;
    message.xclient.message_type = n.netWmFullscreenMonitors;
    message.xclient.format = 32;
    message.xclient.data.l[0] = index;
    message.xclient.data.l[1] = index;
    message.xclient.data.l[2] = index;
    message.xclient.data.l[3] = index;
    message.xclient.data.l[4] = 1; // a normal application's request
    XSendEvent(n.display, RootWindow(n.display, n.screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &message);
}

// Puts the window over the primary monitor again once the screen's layout
// changed: the monitor moved, changed mode, went off, or another became primary.
void followPrimaryMonitor(RenderSurface::Native& n)
{
    const platform::x11::Placement placement = platform::x11::placeOnPrimaryMonitor(n.display, n.screen, n.randr);
    if (placement.area == n.placement.area && placement.xineramaIndex == n.placement.xineramaIndex)
        return;
    n.placement = placement;
    askForFullscreenMonitor(n);
    const platform::x11::Area& a = placement.area;
    XMoveResizeWindow(n.display, n.window, a.x, a.y, a.width, a.height);
    XFlush(n.display);
}

Bool isMapNotifyFor(Display*, XEvent* event, XPointer window)
{
    return event->type == MapNotify && event->xmap.window == reinterpret_cast<Window>(window);
}

// Waits for the window to be mapped, but not for ever: a window manager that
// never shows it must not hang start-up; frames drawn before then are lost.
void waitUntilMapped(Display* display, Window window, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    XEvent event;
    while (!XCheckIfEvent(display, &event, isMapNotifyFor, reinterpret_cast<XPointer>(window))) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
    }
}

// Frees whatever a realize() got as far as making, and forgets it.
void release(RenderSurface::Native& n)
{
    if (!n.display)
        return;
    {
        // The window may already have been destroyed by another client.
        ErrorTrap releasing(n.display);
        if (n.context) {
            glXMakeContextCurrent(n.display, None, None, nullptr);
            glXDestroyContext(n.display, n.context);
        }
        if (n.window)
            XDestroyWindow(n.display, n.window);
        if (n.colormap)
            XFreeColormap(n.display, n.colormap);
    }
    XCloseDisplay(n.display);
    n = RenderSurface::Native{};
}
} // namespace

bool RenderSurface::realize(VisualChooser*, void*)
{
    if (isRealized())
        return true;
    Native& n = *_native;
    // A failed attempt may have left a connection, a window or a colormap open.
    release(n);
    Display* display = platform::x11::openDisplay(nullptr, _realizeError);
    if (!display)
        return false;
    n.display = display;
    n.displayName = DisplayString(display);
    n.screen = DefaultScreen(display);
    const std::string where = "X display '" + n.displayName + "'";

    int errorBase = 0, eventBase = 0;
    if (!glXQueryExtension(display, &errorBase, &eventBase)) {
        _realizeError = withCause(where + " offers no GLX extension");
        return false;
    }
    GLXFBConfig config = chooseConfig(display, n.screen);
    XVisualInfo* visual = config ? glXGetVisualFromFBConfig(display, config) : nullptr;
    if (!visual) {
        const std::string shortage = platform::x11::descriptorShortage();
        _realizeError = shortage.empty() ? where + " has no double-buffered RGBA8 visual with a depth buffer"
                                         : "cannot load the OpenGL driver for " + where + ": " + shortage;
        return false;
    }

    Window root = RootWindow(display, n.screen);
    n.randr = platform::x11::queryRandrVersion(display);
    n.placement = platform::x11::placeOnPrimaryMonitor(display, n.screen, n.randr);
    const platform::x11::Area& area = n.placement.area;
    n.width = area.width;
    n.height = area.height;
    ErrorTrap creating(display);
    n.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = n.colormap;
    attributes.background_pixel = BlackPixel(display, n.screen);
    attributes.border_pixel = 0;
    attributes.event_mask = StructureNotifyMask;
    n.window = XCreateWindow(display, root, area.x, area.y, n.width, n.height, 0, visual->depth, InputOutput,
                             visual->visual, CWColormap | CWBackPixel | CWBorderPixel | CWEventMask,
                             &attributes);
    XFree(visual);
    if (creating.release() != Success) {
        n.window = 0;
        _realizeError = withCause(platform::x11::withErrorText("cannot create a window on " + where, creating));
        return false;
    }

    const char* name = program_invocation_short_name;
    XStoreName(display, n.window, name);
    XClassHint classHint{const_cast<char*>(name), const_cast<char*>(name)};
    XSetClassHint(display, n.window, &classHint);
    XSizeHints sizeHints{};
    sizeHints.flags = PPosition | PSize;
    sizeHints.x = area.x;
    sizeHints.y = area.y;
    sizeHints.width = static_cast<int>(n.width);
    sizeHints.height = static_cast<int>(n.height);
    XSetWMNormalHints(display, n.window, &sizeHints);
    if (!_useBorder) {
        Atom motifHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
        MotifWmHints hints{motifHintsDecorations, 0, 0, 0, 0};
        XChangeProperty(display, n.window, motifHints, motifHints, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&hints), 5);
        // A window manager may move a screen-sized window, or clamp one on a
        // second monitor; a fullscreen one it puts exactly over its monitor.
        // Set before mapping, the state needs no request to the manager.
        Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(display, n.window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&fullscreen), 1);
        n.fullscreen = true;
    }
    n.netWmFullscreenMonitors = XInternAtom(display, "_NET_WM_FULLSCREEN_MONITORS", False);
    n.wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    n.wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    n.closeRequest = XInternAtom(display, closeRequestAtomName, False);
    XSetWMProtocols(display, n.window, &n.wmDeleteWindow, 1);

    XMapWindow(display, n.window);
    // Draw only once the window is viewable, so the first frame is not lost.
    waitUntilMapped(display, n.window, 5000);
    askForFullscreenMonitor(n);

    ErrorTrap makingCurrent(display);
    n.context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
    if (n.context && !glXMakeContextCurrent(display, n.window, n.window, n.context)) {
        glXDestroyContext(display, n.context);
        n.context = nullptr;
    }
    if (makingCurrent.release() != Success || !n.context) {
        n.context = nullptr;
        _realizeError =
            withCause(platform::x11::withErrorText("cannot make an OpenGL context current on " + where, makingCurrent));
        return false;
    }

    // The screen may change size (a mode change, a resized nested server) and
    // its monitors may move, change mode, go off or change places as primary;
    // RandR says so on the root window. Servers differ in which of these
    // events a change brings, so all three are taken.
    int randrError = 0;
    if (XRRQueryExtension(display, &n.randrEventBase, &randrError)) {
        int mask = RRScreenChangeNotifyMask;
        if (n.randr.atLeast(1, 2))
            mask |= RRCrtcChangeNotifyMask | RROutputChangeNotifyMask;
        XRRSelectInput(display, root, mask);
    } else {
        n.randrEventBase = -1;
    }
    return true;
}

void RenderSurface::swapBuffers()
{
    Native& n = *_native;
    if (!n.context)
        return;
    glXSwapBuffers(n.display, n.window);

    // XPending reads what has arrived without a round trip. One change of
    // layout brings several events; the monitors are read once, after them.
    bool layoutChanged = false;
    while (XPending(n.display) > 0) {
        XEvent event;
        XNextEvent(n.display, &event);
        if (n.randrEventBase >= 0 && event.type == n.randrEventBase + RRScreenChangeNotify) {
            // Updates Xlib's idea of the screen's size, the last fallback's area.
            XRRUpdateConfiguration(&event);
            layoutChanged = true;
        } else if (n.randrEventBase >= 0 && event.type == n.randrEventBase + RRNotify) {
            layoutChanged = true;
        } else if (event.type == ConfigureNotify && event.xconfigure.window == n.window) {
            n.width = static_cast<unsigned int>(event.xconfigure.width);
            n.height = static_cast<unsigned int>(event.xconfigure.height);
        } else if (event.type == ClientMessage && event.xclient.window == n.window &&
                   event.xclient.message_type == n.wmProtocols &&
                   static_cast<Atom>(event.xclient.data.l[0]) == n.wmDeleteWindow) {
            // Everyone who selected StructureNotify on the window gets this, the
            // keyboard thread among them.
            XEvent forward{};
            forward.xclient.type = ClientMessage;
            forward.xclient.window = n.window;
            forward.xclient.message_type = n.closeRequest;
            forward.xclient.format = 32;
            XSendEvent(n.display, n.window, False, StructureNotifyMask, &forward);
            XFlush(n.display);
        }
    }
    if (layoutChanged)
        followPrimaryMonitor(n);
}

RenderSurface::~RenderSurface()
{
    release(*_native);
}

} // namespace Producer
