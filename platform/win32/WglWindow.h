// The program's window on Windows: a Win32 window with a WGL context over the
// primary monitor, following it; its messages are taken in on the frame-loop
// thread and its keys and close request handed to the keyboard thread
// (KeyboardQueue). RenderSurface's backend on Windows.
#pragma once

#include "KeyboardQueue.h"
#include "TranslatedKey.h"
#include "WindowBackend.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace platform::win32 {

class WglWindow : public WindowBackend {
public:
    // What the window covers, in desktop coordinates (the primary monitor's
    // top-left is 0,0), and where the desktop begins: the virtual screen's top-left.
    struct Placement {
        RECT area;
        POINT desktop;
    };

    ~WglWindow() override;

    // Presents the back buffer, then takes in everything the window was sent.
    void swapBuffers() override;

    std::unique_ptr<KeyboardBackend> openKeyboard(std::string& error) override;
    std::unique_ptr<SwapBackend> openSwapControl(std::string& limitation) const override;

protected:
    bool create(bool border, std::string& error) override;
    void release() override;

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void coverMonitor(const Placement& placement);
    void followScreen();
    void postToKeyboard(UINT message, std::uint32_t value) const;
    void postKey(const TranslatedKey& key, bool press) const;
    void requestClose();
    void receiveCharacter(wchar_t unit);

    HWND _window = nullptr;
    HDC _dc = nullptr;
    HGLRC _context = nullptr;
    bool _keepingAwake = false; // the display kept on (SetThreadExecutionState)
    bool _border = true;
    // What the window was last made to cover, and when the screen was last
    // looked at (GetTickCount64).
    Placement _covered{};
    ULONGLONG _screenCheckedAt = 0;
    KeyboardHandOff _keyboard;
    // The first half of a character outside the Basic Multilingual Plane.
    wchar_t _highSurrogate = 0;
};

} // namespace platform::win32
