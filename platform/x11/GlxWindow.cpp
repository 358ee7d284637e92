#include "GlxWindow.h"

#include "ConfigChoice.h"
#include "ContextCheck.h"
#include "Descriptors.h"
#include "GlxSwapInterval.h"
#include "KeyboardConnection.h"
#include "LibraryLines.h"
#include "MesaDriver.h"
#include "WindowManager.h"
#include "XErrors.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <vector>

namespace platform::x11 {

namespace {

// The Motif hints' layout, which window managers still read for "no decorations".
struct MotifWmHints {
    unsigned long flags;
    unsigned long functions;
    unsigned long decorations;
    long inputMode;
    unsigned long status;
};
constexpr unsigned long motifHintsDecorations = 1UL << 1;

int configAttribute(Display* display, GLXFBConfig config, int attribute)
{
    int value = 0;
    glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}

// Every double-buffered RGB config with a depth buffer that can draw to a
// window, whatever its sizes: the screen's own depth may hold fewer bits than
// RGBA8, and GLX would then offer only 32-bit ARGB visuals.
GLXFBConfig chooseConfig(Display* display, int screen)
{
    const int attributes[] = {
        GLX_X_RENDERABLE, True,
        GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
        GLX_RENDER_TYPE, GLX_RGBA_BIT,
        GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR,
        GLX_DOUBLEBUFFER, True,
        GLX_RED_SIZE, 1,
        GLX_GREEN_SIZE, 1,
        GLX_BLUE_SIZE, 1,
        GLX_DEPTH_SIZE, 1,
        None,
    };
    int count = 0;
    const Owned<GLXFBConfig, XFree> configs(glXChooseFBConfig(display, screen, attributes, &count));
    std::vector<ConfigTraits> traits;
    for (int i = 0; i < count; ++i) {
        ConfigTraits t;
        if (const Owned<XVisualInfo, XFree> visual{glXGetVisualFromFBConfig(display, configs.get()[i])}) {
            t.visualDepth = visual->depth;
            t.redMask = visual->red_mask;
            t.greenMask = visual->green_mask;
            t.blueMask = visual->blue_mask;
        }
        t.red = configAttribute(display, configs.get()[i], GLX_RED_SIZE);
        t.green = configAttribute(display, configs.get()[i], GLX_GREEN_SIZE);
        t.blue = configAttribute(display, configs.get()[i], GLX_BLUE_SIZE);
        t.alpha = configAttribute(display, configs.get()[i], GLX_ALPHA_SIZE);
        t.depth = configAttribute(display, configs.get()[i], GLX_DEPTH_SIZE);
        t.caveat = configAttribute(display, configs.get()[i], GLX_CONFIG_CAVEAT) != GLX_NONE;
        traits.push_back(t);
    }
    const int chosen = chooseConfig(traits, DefaultDepth(display, screen));
    return chosen >= 0 ? configs.get()[chosen] : nullptr;
}

// With the fd limit reached, GLX fails in ways that look like a missing
// visual or driver; name the limit instead.
std::string withCause(const std::string& failure)
{
    const std::string shortage = posix::descriptorShortage();
    return shortage.empty() ? failure : failure + ": " + shortage;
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

// The lines Mesa writes while the window's GL is set up (its loader's, its
// options') are held until it is: where they explain a failure, they are
// folded into its line; otherwise they are printed as they came.
class DriverLines {
public:
    DriverLines() { posix::holdLibraryLines(); }
    ~DriverLines() { end(true); }
    DriverLines(const DriverLines&) = delete;
    DriverLines& operator=(const DriverLines&) = delete;

    // `failure`, or the driver that could not be loaded when Mesa said so:
    // what came next (a missing visual, a refused context) follows from it.
    std::string explained(const std::string& failure, const std::string& where)
    {
        const std::vector<std::string> lines = end(false);
        const std::string driver = posix::driverLoadFailure(lines, " for " + where);
        if (!driver.empty())
            return driver;
        posix::printLibraryLines(lines);
        return failure;
    }

private:
    std::vector<std::string> end(bool print)
    {
        if (_ended)
            return {};
        _ended = true;
        return posix::endLibraryLinesHold(print);
    }

    bool _ended = false;
};

// Why the current context cannot draw, or empty: its own strings, and whether
// it is an indirect GLX context, which the server lets Mesa fall back to.
std::string contextFailure(Display* display, GLXContext context, const std::string& where)
{
    const auto text = [](GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); };
    const std::string why = contextCannotDraw(text(GL_VERSION), text(GL_RENDERER));
    if (why.empty())
        return {};
    std::string failure = "the OpenGL context on " + where + " cannot draw: " + why;
    if (!glXIsDirect(display, context))
        failure += posix::indirectGlxAsked()
                       ? " (it is an indirect GLX context, which LIBGL_ALWAYS_INDIRECT asks for: unset it)"
                       : " (it is an indirect GLX context: the driver could not be used directly)";
    return failure;
}

} // namespace

void GlxWindow::CloseDisplay::operator()(Display* display) const
{
    ErrorTrap freed(display);
    freed.release();
    closeConnection(display);
}

void GlxWindow::DestroyContext::operator()(GLXContext context) const
{
    glXMakeContextCurrent(display, None, None, nullptr);
    glXDestroyContext(display, context);
}

bool GlxWindow::create(bool border, std::string& error)
{
    Display* display = openDisplay(nullptr, error);
    if (!display)
        return false;
    _display.reset(display);
    _displayName = DisplayString(display);
    _screen = DefaultScreen(display);
    const std::string where = "X display '" + _displayName + "'";
    DriverLines driverLines;

    int errorBase = 0, eventBase = 0;
    if (!glXQueryExtension(display, &errorBase, &eventBase)) {
        error = driverLines.explained(withCause(where + " offers no GLX extension"), where);
        return false;
    }
    GLXFBConfig config = chooseConfig(display, _screen);
    const Owned<XVisualInfo, XFree> visual{config ? glXGetVisualFromFBConfig(display, config) : nullptr};
    if (!visual) {
        const std::string shortage = posix::descriptorShortage();
        error = shortage.empty() ? where + " has no double-buffered RGB visual with a depth buffer"
                                         : "cannot load the OpenGL driver for " + where + ": " + shortage;
        error = driverLines.explained(error, where);
        return false;
    }

    Window root = RootWindow(display, _screen);
    _randr = queryRandrVersion(display);
    _placement = placeOnPrimaryMonitor(display, _screen, _randr);
    const Area& area = _placement.area;
    _width = area.width;
    _height = area.height;
    ErrorTrap creating(display);
    _colormap = {XCreateColormap(display, root, visual->visual, AllocNone), {display}};
    XSetWindowAttributes attributes{};
    attributes.colormap = _colormap.get();
    attributes.background_pixel = BlackPixel(display, _screen);
    attributes.border_pixel = 0;
    // Focus and properties: what the window manager does with the window.
    attributes.event_mask = StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
    const Window window = XCreateWindow(display, root, area.x, area.y, _width, _height, 0, visual->depth,
                                        InputOutput, visual->visual,
                                        CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    _window = {window, {display}};
    if (creating.release() != Success) {
        // Never made: nothing to destroy.
        _window.release();
        error = driverLines.explained(withCause(withErrorText("cannot create a window on " + where, creating)), where);
        return false;
    }

    const char* name = program_invocation_short_name;
    XStoreName(display, window, name);
    XClassHint classHint{const_cast<char*>(name), const_cast<char*>(name)};
    XSetClassHint(display, window, &classHint);
    setNormalHints(display, window, area);
    // The window takes the keyboard when the window manager gives it.
    XWMHints wmHints{};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    XSetWMHints(display, window, &wmHints);
    if (!border) {
        Atom motifHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
        MotifWmHints hints{motifHintsDecorations, 0, 0, 0, 0};
        XChangeProperty(display, window, motifHints, motifHints, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&hints), 5);
        // A window manager may move a screen-sized window, or clamp one on a
        // second monitor; a fullscreen one it puts exactly over its monitor.
        // Set before mapping, the state needs no request to the manager.
        Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&fullscreen), 1);
        // A compositing manager that honours it (KWin, mutter) stops
        // redirecting the window, so the frames shown are the frames swapped.
        long bypassCompositor = 1;
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_BYPASS_COMPOSITOR", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<unsigned char*>(&bypassCompositor), 1);
        _fullscreen = true;
    }
    _wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    _wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    _closeRequest = XInternAtom(display, closeRequestAtomName, False);
    XSetWMProtocols(display, window, &_wmDeleteWindow, 1);

    // A meter left running is not to be blanked: the screen saver and DPMS
    // are suspended (MIT-SCREEN-SAVER 1.1) until this connection closes.
    int saverEvent = 0, saverError = 0, saverMajor = 0, saverMinor = 0;
    if (XScreenSaverQueryExtension(display, &saverEvent, &saverError) &&
        XScreenSaverQueryVersion(display, &saverMajor, &saverMinor) && (saverMajor > 1 || saverMinor >= 1))
        XScreenSaverSuspend(display, True);

    // Before mapping: it may keep the window from the window manager.
    _cover = std::make_unique<MonitorCover>(display, window, _fullscreen);
    XMapWindow(display, window);
    // Draw only once the window is viewable, so the first frame is not lost.
    waitUntilMapped(display, window, 5000);
    _cover->cover(_placement);

    ErrorTrap makingCurrent(display);
    _context = {glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True), {display}};
    if (_context && !glXMakeContextCurrent(display, window, window, _context.get()))
        _context.reset();
    if (makingCurrent.release() != Success || !_context) {
        // One the server refused is not destroyed again.
        _context.release();
        error = withCause(withErrorText("cannot make an OpenGL context current on " + where, makingCurrent));
        // Mesa makes an indirect context when asked to, or when its driver
        // cannot be loaded; a server without +iglx refuses it (BadValue).
        if (posix::indirectGlxAsked())
            error += ": the server refuses indirect GLX, which LIBGL_ALWAYS_INDIRECT asks for (unset it, or start "
                     "the X server with +iglx)";
        error = driverLines.explained(error, where);
        return false;
    }
    if (const std::string failure = contextFailure(display, _context.get(), where); !failure.empty()) {
        error = driverLines.explained(failure, where);
        return false;
    }

    // The screen may change size (a mode change, a resized nested server) and
    // its monitors may move, change mode, go off or change places as primary;
    // RandR says so on the root window. Servers differ in which of these
    // events a change brings, so all three are taken.
    int randrError = 0;
    if (XRRQueryExtension(display, &_randrEventBase, &randrError)) {
        int mask = RRScreenChangeNotifyMask;
        if (_randr.atLeast(1, 2))
            mask |= RRCrtcChangeNotifyMask | RROutputChangeNotifyMask;
        XRRSelectInput(display, root, mask);
    } else {
        _randrEventBase = -1;
    }
    return true;
}

void GlxWindow::swapBuffers()
{
    if (_destroyed)
        return;
    Display* display = _display.get();
    glXSwapBuffers(display, _window.get());

    // XPending reads what has arrived without a round trip. One change of
    // layout brings several events; the monitors are read once, after them.
    bool layoutChanged = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        _cover->handle(event);
        if (_randrEventBase >= 0 && event.type == _randrEventBase + RRScreenChangeNotify) {
            // Updates Xlib's idea of the screen's size, the last fallback's area.
            XRRUpdateConfiguration(&event);
            layoutChanged = true;
        } else if (_randrEventBase >= 0 && event.type == _randrEventBase + RRNotify) {
            layoutChanged = true;
        } else if (event.type == DestroyNotify && event.xdestroywindow.window == _window.get()) {
            _destroyed = true;
            // Another client destroyed it: nothing to destroy when the window goes.
            _window.release();
        } else if (event.type == ConfigureNotify && event.xconfigure.window == _window.get()) {
            _width = static_cast<unsigned int>(event.xconfigure.width);
            _height = static_cast<unsigned int>(event.xconfigure.height);
        } else if (event.type == ClientMessage && event.xclient.window == _window.get() &&
                   event.xclient.message_type == _wmProtocols &&
                   static_cast<Atom>(event.xclient.data.l[0]) == _wmDeleteWindow) {
            // Everyone who selected StructureNotify on the window gets this, the
            // keyboard thread among them.
            XEvent forward{};
            forward.xclient.type = ClientMessage;
            forward.xclient.window = _window.get();
            forward.xclient.message_type = _closeRequest;
            forward.xclient.format = 32;
            XSendEvent(display, _window.get(), False, StructureNotifyMask, &forward);
            XFlush(display);
        }
    }
    if (_destroyed)
        return;
    if (layoutChanged)
        followPrimaryMonitor();
    _cover->update();
}

std::unique_ptr<KeyboardBackend> GlxWindow::openKeyboard(std::string& error)
{
    return KeyboardConnection::open(_displayName, _window.get(), error);
}

std::unique_ptr<SwapBackend> GlxWindow::openSwapControl(std::string& limitation) const
{
    std::unique_ptr<SwapBackend> control = GlxSwapInterval::open(_display.get(), _screen, _window.get());
    if (!control)
        limitation = withoutSwapControl(swapControlNames());
    return control;
}

// Puts the window over the primary monitor again once the screen's layout
// changed: the monitor moved, changed mode, went off, or another became primary.
void GlxWindow::followPrimaryMonitor()
{
    const Placement placement = placeOnPrimaryMonitor(_display.get(), _screen, _randr);
    if (placement.area == _placement.area && placement.xineramaIndex == _placement.xineramaIndex)
        return;
    _placement = placement;
    _cover->cover(placement);
    XFlush(_display.get());
}

GlxWindow::~GlxWindow() = default;

} // namespace platform::x11
