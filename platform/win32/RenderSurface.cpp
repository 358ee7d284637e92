#include "ErrorText.h"
#include "KeyTranslation.h"
#include "RenderSurfaceNative.h"

namespace Producer {

namespace {
using platform::TranslatedKey;
using platform::win32::withLastError;

constexpr const wchar_t* windowClassName = L"swapmeter";
constexpr const wchar_t* windowTitle = L"swapmeter";

// Borderless: the primary monitor, whose origin is the desktop's. Framed: its
// work area, so the title bar is on screen and the taskbar stays free.
RECT windowArea(bool border)
{
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (border)
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

void coverMonitor(const RenderSurface::Native& n)
{
    const RECT area = windowArea(n.border);
    SetWindowPos(n.window, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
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
        // WM_CHAR has no release; presses are what the program acts on.
        if (press)
            postToKeyboard(n, keyboardKeyPress, key.key);
        break;
    case TranslatedKey::Kind::special:
        postToKeyboard(n, press ? keyboardSpecialKeyPress : keyboardSpecialKeyRelease, key.key);
        break;
    case TranslatedKey::Kind::none:
        break;
    }
}

void requestClose(RenderSurface::Native& n)
{
    if (n.keyboardThread.load())
        postToKeyboard(n, keyboardShutdown, 0);
    else
        n.closePending = true;
}

// WM_CHAR carries UTF-16: a character beyond U+FFFF comes as two messages.
void receiveCharacter(RenderSurface::Native& n, wchar_t unit)
{
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        n.highSurrogate = unit;
        return;
    }
    std::uint32_t codePoint = unit;
    if (unit >= 0xDC00 && unit <= 0xDFFF && n.highSurrogate)
        codePoint = 0x10000 + ((static_cast<std::uint32_t>(n.highSurrogate) - 0xD800) << 10) + (unit - 0xDC00u);
    n.highSurrogate = 0;
    postKey(n, platform::translateCharacter(codePoint), true);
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
    const bool extended = (lParam & (1 << 24)) != 0;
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
        postKey(*n, platform::translateVirtualKey(static_cast<unsigned>(wParam), extended), true);
        return 0;
    case WM_KEYUP:
        postKey(*n, platform::translateVirtualKey(static_cast<unsigned>(wParam), extended), false);
        return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        // Alt and F10 come this way; DefWindowProc still turns Alt+F4 into WM_CLOSE.
        postKey(*n, platform::translateVirtualKey(static_cast<unsigned>(wParam), extended), message == WM_SYSKEYDOWN);
        break;
    case WM_CHAR:
        receiveCharacter(*n, static_cast<wchar_t>(wParam));
        return 0;
    case WM_SYSCHAR:
        // Alt+letter: no menu to pick from, and no beep for the missing one.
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

// The format chosen is only the closest match; check that it is what is needed.
bool isSuitable(const PIXELFORMATDESCRIPTOR& format)
{
    const DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    return (format.dwFlags & needed) == needed && format.iPixelType == PFD_TYPE_RGBA && format.cRedBits >= 8 &&
           format.cGreenBits >= 8 && format.cBlueBits >= 8 && format.cAlphaBits >= 8 && format.cDepthBits >= 24;
}

bool isAccelerated(const PIXELFORMATDESCRIPTOR& format)
{
    // Generic and not accelerated: Microsoft's OpenGL 1.1 software renderer.
    return !(format.dwFlags & PFD_GENERIC_FORMAT) || (format.dwFlags & PFD_GENERIC_ACCELERATED);
}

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
    const int format = ChoosePixelFormat(dc, &wanted);
    PIXELFORMATDESCRIPTOR described{};
    if (format > 0 && DescribePixelFormat(dc, format, sizeof described, &described) && isSuitable(described))
        return format;
    // ChoosePixelFormat is free to drop what it thinks less important (wine
    // drops alpha): look through every format, accelerated ones first.
    const int count = DescribePixelFormat(dc, 1, sizeof described, &described);
    for (const bool accelerated : {true, false})
        for (int i = 1; i <= count; ++i)
            if (DescribePixelFormat(dc, i, sizeof described, &described) && isSuitable(described) &&
                isAccelerated(described) == accelerated)
                return i;
    return 0;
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
        _realizeError = "the display has no double-buffered RGBA8 pixel format with a depth buffer";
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
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

RenderSurface::~RenderSurface()
{
    release(*_native);
}

} // namespace Producer
