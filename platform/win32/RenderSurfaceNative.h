// What the platform layer's other parts need to know of a realized window, and
// the thread messages that carry its keys and close request to the keyboard
// thread. Windows delivers a window's messages only to the thread that made it.
#pragma once

#include <Producer/RenderSurface.h>

#include <windows.h>

#include <atomic>

namespace Producer {

struct RenderSurface::Native {
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;
    bool border = true;
    unsigned int width = 0;
    unsigned int height = 0;
    // What the window was last made to cover, and when the screen was last
    // looked at (GetTickCount64).
    RECT covered{};
    ULONGLONG screenCheckedAt = 0;
    // The keyboard thread the window's input goes to, 0 while none listens;
    // set by KeyboardMouse, which only has the const view of this record.
    mutable std::atomic<DWORD> keyboardThread{0};
    // A close request that came while no keyboard thread listened; handed over
    // when one starts.
    mutable bool closePending = false;
    // The first half of a character outside the Basic Multilingual Plane.
    wchar_t highSurrogate = 0;
};

// Thread messages posted to the keyboard thread; wParam holds the key value.
enum KeyboardMessage : UINT {
    keyboardKeyPress = WM_APP,
    keyboardKeyRelease,
    keyboardSpecialKeyPress,
    keyboardSpecialKeyRelease,
    keyboardShutdown,
};

} // namespace Producer
