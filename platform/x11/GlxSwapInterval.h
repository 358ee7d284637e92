// The swap interval of an X window through the GLX swap-control extension the
// display offers (SwapControlChoice.h), its function looked up by name.
// SwapControl's backend on X11.
#pragma once

#include "SwapControlChoice.h"
#include "WindowBackend.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace platform::x11 {

class GlxSwapInterval : public SwapBackend {
public:
    // nullptr when the display offers none of the extensions or none resolves.
    static std::unique_ptr<GlxSwapInterval> open(Display* display, int screen, Window window);

    bool setInterval(int interval) const override;
    int keptInterval() const override;
    const char* setterName() const override { return _name; }
    const char* readBackName() const override;
    std::string overrideCause() const override;

private:
    GlxSwapInterval() = default;

    GlxSwapFunction _kind = GlxSwapFunction::ext;
    const char* _name = "";
    void (*_function)() = nullptr;
    void (*_getter)() = nullptr; // glXGetSwapIntervalMESA, with MESA's
    // What EXT's call names; MESA's and SGI's act on the current context's drawable.
    Display* _display = nullptr;
    Window _window = 0;
};

} // namespace platform::x11
