// The program's window and its OpenGL context: on Linux Wayland + EGL when a
// compositor answers, else Xlib + GLX (chosen at start); Win32 + WGL on
// Windows. Window-system types stay behind this header; only the platform
// layer sees them, through the window system's backend.
#pragma once

#include <Producer/Referenced.h>

#include <memory>
#include <string>

namespace platform {
class WindowBackend;
}

namespace Producer {

class VisualChooser;

class RenderSurface : public Referenced {
public:
    RenderSurface();

    // Whether the window manager is asked for decorations; call before realize().
    void useBorder(bool flag);

    // Creates and shows the window and leaves a double-buffered RGB context
    // with a depth buffer current on the calling thread. X11: over the primary
    // monitor of the default screen of the display DISPLAY names (the whole
    // screen where RandR names no monitor), on an opaque visual of the screen's
    // own depth where there is one. Wayland: fullscreen on the output the
    // compositor picks, an opaque RGB8 EGL config, drawn at the output's own
    // pixel size. Windows: over the primary monitor, RGBA8 where the display
    // offers it, else its best RGB format.
    // Neither a visual chooser nor a context to share is supported; pass nullptrs.
    // On failure returns false and getRealizeError() says what failed.
    bool realize(VisualChooser* chooser = nullptr, void* sharedContext = nullptr);
    bool isRealized() const;
    const std::string& getRealizeError() const;

    // Current size in pixels; follows resizes seen by swapBuffers(), no round trip.
    // X11 and Windows: the window itself follows the primary monitor when the
    // screen's layout changes; Wayland: the compositor's configures and the
    // outputs' scale.
    unsigned int getWindowWidth() const;
    unsigned int getWindowHeight() const;

    // Presents the back buffer, then takes in the window's pending events.
    void swapBuffers();
    // Whether another client destroyed the window, as swapBuffers() saw; from
    // then on swapBuffers() presents nothing. Only X11 lets another client do
    // that: on Wayland and Windows it stays false.
    bool isDestroyed() const;

    // For the rest of the platform layer (keyboard thread, swap control): the
    // window system's backend of the realized window, nullptr before.
    platform::WindowBackend* backend();
    const platform::WindowBackend* backend() const;

protected:
    ~RenderSurface() override;

private:
    std::unique_ptr<platform::WindowBackend> _backend;
    bool _useBorder = true;
    std::string _realizeError;
};

} // namespace Producer
