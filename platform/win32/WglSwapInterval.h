// The swap interval of the window whose WGL context is current, through
// WGL_EXT_swap_control, when the driver's extension string offers it.
// SwapControl's backend on Windows.
#pragma once

#include "WindowBackend.h"

#include <windows.h>

#include <memory>

namespace platform::win32 {

class WglSwapInterval : public SwapBackend {
public:
    // nullptr unless `context` is current on `dc` and offers the extension.
    static std::unique_ptr<WglSwapInterval> open(HDC dc, HGLRC context);
    // The extension looked for, for messages.
    static const char* candidateNames();

    void setInterval(int interval) const override;

private:
    using SwapIntervalEXT = BOOL(WINAPI*)(int);
    explicit WglSwapInterval(SwapIntervalEXT function) : _function(function) {}

    SwapIntervalEXT _function;
};

} // namespace platform::win32
