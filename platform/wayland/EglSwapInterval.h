// The swap interval of the window whose EGL context is current, through
// eglSwapInterval, with the interval the keys ask for: what the display makes
// of it (Mesa's Wayland EGL stops at 1) is what the program is there to show.
// SwapControl's backend on Wayland.
#pragma once

#include "WindowBackend.h"

#include <EGL/egl.h>

#include <memory>
#include <string>

namespace platform::wayland {

class EglSwapInterval : public SwapBackend {
public:
    // `limitation` says so when the config's largest interval is below what
    // Down can ask for.
    static std::unique_ptr<EglSwapInterval> open(EGLDisplay display, EGLConfig config, std::string& limitation);

    bool setInterval(int interval) const override;
    const char* setterName() const override { return "eglSwapInterval"; }
    std::string overrideCause() const override;

private:
    explicit EglSwapInterval(EGLDisplay display) : _display(display) {}

    EGLDisplay _display;
};

// The line for a config whose largest interval is `maximum`; empty when
// Down can never ask for more. Pure, for the tests.
std::string swapIntervalLimitation(int maximum);

} // namespace platform::wayland
