// The program's window on an X display: an Xlib window with a GLX context,
// over the primary monitor and following it, closed by the window manager's
// request through the keyboard thread. RenderSurface's backend on X11.
#pragma once

#include "MonitorCover.h"
#include "Owned.h"
#include "PrimaryMonitor.h"
#include "WindowBackend.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace platform::x11 {

class GlxWindow : public WindowBackend {
public:
    ~GlxWindow() override;

    // Presents the back buffer, then takes in the window's events: its size,
    // the screen's layout, the window manager's close request.
    void swapBuffers() override;

    std::unique_ptr<KeyboardBackend> openKeyboard(std::string& error) override;
    std::unique_ptr<SwapBackend> openSwapControl(std::string& limitation) const override;

protected:
    bool create(bool border, std::string& error) override;

private:
    void followPrimaryMonitor();

    // Closed once the errors of the requests that freed the window's objects
    // are in: the window may be gone already, destroyed by another client.
    struct CloseDisplay {
        void operator()(Display* display) const;
    };
    struct FreeColormap {
        Display* display;
        void operator()(Colormap colormap) const { XFreeColormap(display, colormap); }
    };
    struct DestroyWindow {
        Display* display;
        void operator()(Window window) const { XDestroyWindow(display, window); }
    };
    // Released from the thread first, then destroyed.
    struct DestroyContext {
        Display* display;
        void operator()(GLXContext context) const;
    };

    std::string _displayName;
    int _screen = 0;
    // The objects, each freed in the reverse order of these members when the
    // window goes: the cover first, the connection last.
    std::unique_ptr<Display, CloseDisplay> _display;
    OwnedHandle<Colormap, FreeColormap> _colormap;
    OwnedHandle<Window, DestroyWindow> _window; // let go when another client destroys it
    OwnedHandle<GLXContext, DestroyContext> _context;
    Atom _wmProtocols = 0;
    Atom _wmDeleteWindow = 0;
    // Sent to the window to hand the window manager's close request, which only
    // the window's creator receives, to the keyboard thread's connection.
    Atom _closeRequest = 0;
    // RandR's first event number; -1 when the server has no RandR.
    int _randrEventBase = -1;
    RandrVersion _randr;
    // Where the window was last put: the primary monitor as it was then.
    Placement _placement;
    // Borderless: the window manager is asked to keep the window fullscreen.
    bool _fullscreen = false;
    // Keeps the window there, and the keyboard with it.
    std::unique_ptr<MonitorCover> _cover;
};

} // namespace platform::x11
