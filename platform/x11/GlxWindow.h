// The program's window on an X display: an Xlib window with a GLX context,
// over the primary monitor and following it, closed by the window manager's
// request through the keyboard thread. RenderSurface's backend on X11.
#pragma once

#include "MonitorCover.h"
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
    void release() override;

private:
    void followPrimaryMonitor();

    std::string _displayName;
    Display* _display = nullptr;
    int _screen = 0;
    Window _window = 0;
    Colormap _colormap = 0;
    GLXContext _context = nullptr;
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
