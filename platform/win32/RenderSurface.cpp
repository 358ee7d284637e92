#include "ErrorText.h"
#include "KeyTranslation.h"
#include "PixelFormatChoice.h"
#include "RenderSurfaceNative.h"

#include <string>
#include <vector>

namespace Producer {

namespace {
using platform::TranslatedKey;
using platform::win32::withLastError;

constexpr const wchar_t* windowClassName = L"swapmeter";
constexpr const wchar_t* windowTitle = L"swapmeter";
constexpr ULONGLONG screenCheckMs = 250;

// Borderless: the primary monitor, whose origin is the desktop's. Framed: its
// work area, so the title bar is on screen and the taskbar stays free.
RECT windowArea(bool border)
{
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (border)
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

void coverMonitor(RenderSurface::Native& n)
{
    const RECT area = windowArea(n.border);
    n.covered = area;
    SetWindowPos(n.window, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Wine (8) reports a screen-size change made outside it (xrandr -s) in the
// sizes it gives, but sends no WM_DISPLAYCHANGE for it. A look at the size
// costs wine about 0.3 ms (it reads its display configuration back for each
// GetSystemMetrics), 7 % of a 240 Hz frame, so it is taken four times a
// second; on Windows it costs next to nothing and the message comes anyway.
void followScreen(RenderSurface::Native& n)
{
    const ULONGLONG now = GetTickCount64();
    if (now - n.screenCheckedAt < screenCheckMs)
        return;
    n.screenCheckedAt = now;
    const RECT area = windowArea(n.border);
    if (!EqualRect(&area, &n.covered))
        coverMonitor(n);
}

void postToKeyboard(const RenderSurface::Native& n, UINT message, std::uint32_t value)
{
    // A full queue (10000 messages) drops the key: the thread is that far behind anyway.
    if (const DWORD thread = n.keyboardThread.load())
        PostThreadMessageW(thread, message, value, 0);
}

void postKey(const RenderSurface::Native& n, const TranslatedKey& key, bool press)
{
    switch (key.kind) {
    case TranslatedKey::Kind::character:
        postToKeyboard(n, press ? keyboardKeyPress : keyboardKeyRelease, key.key);
        break;
    case TranslatedKey::Kind::special:
        postToKeyboard(n, press ? keyboardSpecialKeyPress : keyboardSpecialKeyRelease, key.key);
        break;
    case TranslatedKey::Kind::none:
        break;
    }
}

// What the keyboard layout types for the key, without touching its dead-key
// state (flag 4; Windows 10 1607 on, and wine). Negative: a dead key, which
// types nothing by itself, as XLookupString gives no character for it.
std::u16string typedBy(UINT virtualKey, UINT scanCode, const BYTE* state)
{
    wchar_t text[8];
    const int count = ToUnicodeEx(virtualKey, scanCode, state, text, 8, 4, GetKeyboardLayout(0));
    return count > 0 ? std::u16string(text, text + count) : std::u16string();
}

// The key message with what it types. The keyboard state is the one that
// went with the message; a release types what a press would.
platform::KeyStroke strokeOf(WPARAM wParam, LPARAM lParam)
{
    platform::KeyStroke stroke;
    stroke.virtualKey = static_cast<unsigned int>(wParam);
    stroke.extended = (lParam & (1 << 24)) != 0;
    BYTE state[256];
    if (!GetKeyboardState(state))
        return stroke;
    const auto scanCode = static_cast<UINT>((lParam >> 16) & 0xFF);
    stroke.typed = typedBy(stroke.virtualKey, scanCode, state);
    if ((state[VK_CONTROL] | state[VK_MENU]) & 0x80) {
        for (const int modifier : {VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_MENU, VK_LMENU, VK_RMENU})
            state[modifier] = 0;
        stroke.typedWithoutControlOrAlt = typedBy(stroke.virtualKey, scanCode, state);
    }
    return stroke;
}

// Keys are translated in the window procedure, one value a press as on X11;
// only what the system types with no key of its own (an input method's
// text, a character sent as input) is left to TranslateMessage and WM_CHAR.
bool typedBySystem(const MSG& message)
{
    const bool keyMessage = message.message == WM_KEYDOWN || message.message == WM_KEYUP ||
                            message.message == WM_SYSKEYDOWN || message.message == WM_SYSKEYUP;
    return keyMessage && (message.wParam == VK_PACKET || message.wParam == VK_PROCESSKEY);
}

void requestClose(RenderSurface::Native& n)
{
    if (n.keyboardThread.load())
        postToKeyboard(n, keyboardShutdown, 0);
    else
        n.closePending = true;
}

// WM_CHAR carries UTF-16: a character beyond U+FFFF comes as two messages.
// It has no release; one follows at once, so that each press has its own.
void receiveCharacter(RenderSurface::Native& n, wchar_t unit)
{
    if (platform::isHighSurrogate(unit)) {
        n.highSurrogate = unit;
        return;
    }
    const std::uint32_t codePoint =
        n.highSurrogate && platform::isLowSurrogate(unit) ? platform::joinSurrogates(n.highSurrogate, unit) : unit;
    n.highSurrogate = 0;
    const TranslatedKey key = platform::translateCharacter(codePoint);
    postKey(n, key, true);
    postKey(n, key, false);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* n = reinterpret_cast<RenderSurface::Native*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!n)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_SIZE:
        // Minimized, the window keeps the size it will come back with.
        if (wParam != SIZE_MINIMIZED) {
            n->width = LOWORD(lParam);
            n->height = HIWORD(lParam);
        }
        return 0;
    case WM_DISPLAYCHANGE:
        coverMonitor(*n);
        return 0;
    case WM_CLOSE:
        // The program decides when the window goes: after its frame loop.
        requestClose(*n);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        if (wParam != VK_PACKET && wParam != VK_PROCESSKEY)
            postKey(*n, platform::translateKeyStroke(strokeOf(wParam, lParam)),
                    message == WM_KEYDOWN || message == WM_SYSKEYDOWN);
        // Alt and F10 come as WM_SYSKEY*; DefWindowProc still turns Alt+F4 into WM_CLOSE.
        if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP)
            break;
        return 0;
    case WM_CHAR:
        receiveCharacter(*n, static_cast<wchar_t>(wParam));
        return 0;
    case WM_SYSCHAR:
        // Not to DefWindowProc: no menu to pick from, and no beep for the missing one.
        receiveCharacter(*n, static_cast<wchar_t>(wParam));
        return 0;
    case WM_SYSCOMMAND:
        // Alt or F10 alone would enter the (invisible) system menu and take the arrow keys.
        if ((wParam & 0xFFF0) == SC_KEYMENU)
            return 0;
        break;
    case WM_ERASEBKGND:
        // Every frame paints every pixel; a GDI erase in between would flicker.
        return 1;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool registerWindowClass(HINSTANCE instance)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // A device context of its own, which the GL context stays bound to.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = windowClassName;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

platform::win32::PixelFormatTraits traitsOf(const PIXELFORMATDESCRIPTOR& d)
{
    platform::win32::PixelFormatTraits t;
    t.window = d.dwFlags & PFD_DRAW_TO_WINDOW;
    t.opengl = d.dwFlags & PFD_SUPPORT_OPENGL;
    t.doubleBuffered = d.dwFlags & PFD_DOUBLEBUFFER;
    t.rgba = d.iPixelType == PFD_TYPE_RGBA;
    // Generic and not accelerated: Microsoft's OpenGL 1.1 software renderer.
    t.accelerated = !(d.dwFlags & PFD_GENERIC_FORMAT) || (d.dwFlags & PFD_GENERIC_ACCELERATED);
    t.red = d.cRedBits;
    t.green = d.cGreenBits;
    t.blue = d.cBlueBits;
    t.alpha = d.cAlphaBits;
    t.depth = d.cDepthBits;
    return t;
}

// ChoosePixelFormat gives only the closest match, and is free to drop what it
// thinks less important (wine drops alpha): every format is looked at.
int choosePixelFormat(HDC dc)
{
    PIXELFORMATDESCRIPTOR wanted{};
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.iPixelType = PFD_TYPE_RGBA;
    // Alpha included, as drivers count colour bits.
    wanted.cColorBits = 32;
    wanted.cAlphaBits = 8;
    wanted.cDepthBits = 24;
    wanted.iLayerType = PFD_MAIN_PLANE;
    const int suggested = ChoosePixelFormat(dc, &wanted);
    PIXELFORMATDESCRIPTOR described{};
    const int count = DescribePixelFormat(dc, 1, sizeof described, &described);
    std::vector<platform::win32::PixelFormatTraits> formats;
    for (int i = 1; i <= count; ++i)
        formats.push_back(DescribePixelFormat(dc, i, sizeof described, &described) ? traitsOf(described)
                                                                                 : platform::win32::PixelFormatTraits{});
    return platform::win32::choosePixelFormat(formats, suggested);
}

// Frees whatever a realize() got as far as making, and forgets it.
void release(RenderSurface::Native& n)
{
    if (n.context) {
        if (wglGetCurrentContext() == n.context)
            wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(n.context);
        n.context = nullptr;
    }
    if (n.window) {
        if (n.dc)
            ReleaseDC(n.window, n.dc);
        // Nothing the window receives while it goes may reach this record.
        SetWindowLongPtrW(n.window, GWLP_USERDATA, 0);
        DestroyWindow(n.window);
    }
    n.window = nullptr;
    n.dc = nullptr;
    n.width = n.height = 0;
    n.closePending = false;
    n.highSurrogate = 0;
}
} // namespace

bool RenderSurface::realize(VisualChooser*, void*)
{
    if (isRealized())
        return true;
    Native& n = *_native;
    // A failed attempt may have left a window behind.
    release(n);
    // The window's sizes are in the monitor's real pixels: the exe's manifest
    // (app/swapmeter.manifest.in) makes the process DPI-aware before any of
    // its code runs; a call here would fail with ERROR_ACCESS_DENIED.
    n.border = _useBorder;

    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!registerWindowClass(instance)) {
        _realizeError = withLastError("cannot register the window class");
        return false;
    }
    const RECT area = windowArea(n.border);
    n.covered = area;
    n.screenCheckedAt = GetTickCount64();
    // The system menu makes Alt+F4 and the taskbar's Close reach the window,
    // and make wine hand the window to the window manager.
    const DWORD style = (n.border ? WS_OVERLAPPEDWINDOW : WS_POPUP | WS_SYSMENU) | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    // WS_EX_APPWINDOW: a taskbar button, with its Close, for the borderless window too.
    n.window = CreateWindowExW(WS_EX_APPWINDOW, windowClassName, windowTitle, style, area.left, area.top, area.right - area.left,
                               area.bottom - area.top, nullptr, nullptr, instance, &n);
    if (!n.window) {
        _realizeError = withLastError("cannot create a window");
        return false;
    }
    n.dc = GetDC(n.window);
    const int format = n.dc ? choosePixelFormat(n.dc) : 0;
    if (!format) {
        _realizeError = "the display has no double-buffered RGB pixel format with a depth buffer";
        return false;
    }
    PIXELFORMATDESCRIPTOR described{};
    DescribePixelFormat(n.dc, format, sizeof described, &described);
    if (!SetPixelFormat(n.dc, format, &described)) {
        _realizeError = withLastError("cannot give the window its pixel format");
        return false;
    }
    n.context = wglCreateContext(n.dc);
    if (!n.context) {
        _realizeError = withLastError("cannot create an OpenGL context");
        return false;
    }
    if (!wglMakeCurrent(n.dc, n.context)) {
        _realizeError = withLastError("cannot make the OpenGL context current");
        wglDeleteContext(n.context);
        n.context = nullptr;
        return false;
    }

    ShowWindow(n.window, SW_SHOW);
    SetForegroundWindow(n.window);
    RECT client{};
    GetClientRect(n.window, &client);
    n.width = static_cast<unsigned int>(client.right - client.left);
    n.height = static_cast<unsigned int>(client.bottom - client.top);
    return true;
}

void RenderSurface::swapBuffers()
{
    Native& n = *_native;
    if (!n.context)
        return;
    SwapBuffers(n.dc);

    // Everything the window has been sent since the last frame; the window
    // procedure hands keys and the close request to the keyboard thread.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (typedBySystem(message))
            TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    followScreen(n);
}

RenderSurface::~RenderSurface()
{
    release(*_native);
}

} // namespace Producer
