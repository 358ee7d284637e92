// The swap interval of the window whose WGL context is current, through
// WGL_EXT_swap_control, when the driver's extension string offers it.
// SwapControl's backend on Windows.
#pragma once

#include "WindowBackend.h"

#include <windows.h>

#include <memory>
#include <string>

namespace platform::win32 {

class WglSwapInterval : public SwapBackend {
public:
    // nullptr unless `context` is current on `dc` and offers the extension.
    static std::unique_ptr<WglSwapInterval> open(HDC dc, HGLRC context);
    // The extension looked for, for messages.
    static const char* candidateNames();

    bool setInterval(int interval) const override;
    int keptInterval() const override;
    const char* setterName() const override { return "wglSwapIntervalEXT"; }
    const char* readBackName() const override { return "wglGetSwapIntervalEXT"; }
    std::string overrideCause() const override;

private:
    using SwapIntervalEXT = BOOL(WINAPI*)(int);
    using GetSwapIntervalEXT = int(WINAPI*)();
    WglSwapInterval(SwapIntervalEXT function, GetSwapIntervalEXT getter) : _function(function), _getter(getter) {}

    SwapIntervalEXT _function;
    GetSwapIntervalEXT _getter;
};

} // namespace platform::win32
