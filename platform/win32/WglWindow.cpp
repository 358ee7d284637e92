#include "WglWindow.h"

#include "ContextCheck.h"
#include "ErrorText.h"
#include "KeyTranslation.h"
#include "PixelFormatChoice.h"
#include "WglSwapInterval.h"

#include <GL/gl.h>

#include <string>
#include <vector>

namespace platform::win32 {

namespace {

constexpr const wchar_t* windowClassName = L"swapmeter";
constexpr const wchar_t* windowTitle = L"swapmeter";
constexpr ULONGLONG screenCheckMs = 250;

// Borderless: the primary monitor, whose top-left is the desktop's origin.
// Framed: its work area, so the title bar is on screen and the taskbar stays
// free. With where the desktop begins, the virtual screen's top-left: another
// monitor made primary moves it.
WglWindow::Placement primaryPlacement(bool border)
{
    WglWindow::Placement placement{};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info))
        placement.area = border ? info.rcWork : info.rcMonitor;
    else
        placement.area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    placement.desktop = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN)};
    return placement;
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
KeyStroke strokeOf(WPARAM wParam, LPARAM lParam)
{
    KeyStroke stroke;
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

bool registerWindowClass(HINSTANCE instance, WNDPROC procedure)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // A device context of its own, which the GL context stays bound to.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = windowClassName;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

PixelFormatTraits traitsOf(const PIXELFORMATDESCRIPTOR& d)
{
    PixelFormatTraits t;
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

// HACK: ChoosePixelFormat gives only the closest match, and is free to drop
// what it thinks less important (wine drops alpha): every format is looked at.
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
    std::vector<PixelFormatTraits> formats;
    for (int i = 1; i <= count; ++i)
        formats.push_back(DescribePixelFormat(dc, i, sizeof described, &described) ? traitsOf(described)
                                                                                 : PixelFormatTraits{});
    return choosePixelFormat(formats, suggested);
}

} // namespace

LRESULT CALLBACK WglWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WglWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->handle(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT WglWindow::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        // Minimized, the window keeps the size it will come back with.
        if (wParam != SIZE_MINIMIZED) {
            _width = LOWORD(lParam);
            _height = HIWORD(lParam);
        }
        return 0;
    case WM_DISPLAYCHANGE:
        coverMonitor(primaryPlacement(_border));
        return 0;
    case WM_CLOSE:
        // The program decides when the window goes: after its frame loop.
        postClose(_keyboard);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        if (wParam != VK_PACKET && wParam != VK_PROCESSKEY)
            postKey(_keyboard, translateKeyStroke(strokeOf(wParam, lParam)),
                    message == WM_KEYDOWN || message == WM_SYSKEYDOWN);
        // Alt and F10 come as WM_SYSKEY*; DefWindowProc still turns Alt+F4 into WM_CLOSE.
        if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP)
            break;
        return 0;
    case WM_CHAR:
        receiveCharacter(static_cast<wchar_t>(wParam));
        return 0;
    case WM_SYSCHAR:
        // Not to DefWindowProc: no menu to pick from, and no beep for the missing one.
        receiveCharacter(static_cast<wchar_t>(wParam));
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

void WglWindow::coverMonitor(const Placement& placement)
{
    _covered = placement;
    const RECT& area = placement.area;
    // HACK: wine 10 takes a SetWindowPos to the rectangle the window already
    // has for no change, and leaves the window where it was on the X screen
    // when only the desktop's origin moved (wine 8 places it anew): a step
    // aside first makes the second call a move.
    RECT now{};
    if (GetWindowRect(_window.get(), &now) && EqualRect(&now, &area))
        SetWindowPos(_window.get(), nullptr, area.left + 1, area.top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    SetWindowPos(_window.get(), nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// HACK: wine (8 and 10) sends no WM_DISPLAYCHANGE for a change of the screen
// made outside it (xrandr), though what it reports changes. When the primary
// monitor moves, or another of the same size becomes primary, the primary's
// rectangle stays 0,0 and its size, as on Windows, and only the desktop's
// origin moves; wine leaves the window where it was on the X screen until it
// is placed again (see coverMonitor). A look costs wine 0.1 to 0.4 ms (it
// reads its display configuration back for each call), up to a tenth of a
// 240 Hz frame, so it is taken four times a second; on Windows it costs next
// to nothing and the message comes anyway.
void WglWindow::followScreen()
{
    const ULONGLONG now = GetTickCount64();
    if (now - _screenCheckedAt < screenCheckMs)
        return;
    _screenCheckedAt = now;
    const Placement placement = primaryPlacement(_border);
    if (!EqualRect(&placement.area, &_covered.area) || placement.desktop.x != _covered.desktop.x ||
        placement.desktop.y != _covered.desktop.y)
        coverMonitor(placement);
}

// WM_CHAR carries UTF-16: a character beyond U+FFFF comes as two messages.
// It has no release; one follows at once, so that each press has its own.
void WglWindow::receiveCharacter(wchar_t unit)
{
    if (isHighSurrogate(unit)) {
        _highSurrogate = unit;
        return;
    }
    const std::uint32_t codePoint =
        _highSurrogate && isLowSurrogate(unit) ? joinSurrogates(_highSurrogate, unit) : unit;
    _highSurrogate = 0;
    const TranslatedKey key = translateCharacter(codePoint);
    postKey(_keyboard, key, true);
    postKey(_keyboard, key, false);
}

bool WglWindow::create(bool border, std::string& error)
{
    // The window's sizes are in the monitor's real pixels: the exe's manifest
    // (app/swapmeter.manifest.in) makes the process DPI-aware before any of
    // its code runs; a call here would fail with ERROR_ACCESS_DENIED.
    _border = border;

    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!registerWindowClass(instance, windowProcedure)) {
        error = withLastError("cannot register the window class");
        return false;
    }
    _covered = primaryPlacement(_border);
    const RECT& area = _covered.area;
    _screenCheckedAt = GetTickCount64();
    // The system menu makes Alt+F4 and the taskbar's Close reach the window,
    // and make wine hand the window to the window manager.
    const DWORD style = (_border ? WS_OVERLAPPEDWINDOW : WS_POPUP | WS_SYSMENU) | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    // WS_EX_APPWINDOW: a taskbar button, with its Close, for the borderless window too.
    const HWND window = CreateWindowExW(WS_EX_APPWINDOW, windowClassName, windowTitle, style, area.left, area.top,
                                        area.right - area.left, area.bottom - area.top, nullptr, nullptr, instance,
                                        this);
    _window.reset(window);
    if (!window) {
        error = withWindowError("cannot create a window");
        return false;
    }
    const HDC dc = GetDC(window);
    _dc = {dc, {window}};
    const int format = dc ? choosePixelFormat(dc) : 0;
    if (!format) {
        error = "the display has no double-buffered RGB pixel format with a depth buffer";
        return false;
    }
    PIXELFORMATDESCRIPTOR described{};
    DescribePixelFormat(dc, format, sizeof described, &described);
    if (!SetPixelFormat(dc, format, &described)) {
        error = withLastError("cannot give the window its pixel format");
        return false;
    }
    _context.reset(wglCreateContext(dc));
    if (!_context) {
        error = withLastError("cannot create an OpenGL context");
        return false;
    }
    if (!wglMakeCurrent(dc, _context.get())) {
        error = withLastError("cannot make the OpenGL context current");
        return false;
    }
    const auto text = [](GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); };
    if (const std::string why = contextCannotDraw(text(GL_VERSION), text(GL_RENDERER)); !why.empty()) {
        error = "the OpenGL context cannot draw: " + why;
        return false;
    }

    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    // A meter left running is not to be blanked, nor the machine to sleep
    // under it, while this thread runs; the window's end gives the display back.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    RECT client{};
    GetClientRect(window, &client);
    _width = static_cast<unsigned int>(client.right - client.left);
    _height = static_cast<unsigned int>(client.bottom - client.top);
    return true;
}

void WglWindow::swapBuffers()
{
    SwapBuffers(_dc.get());

    // Everything the window has been sent since the last frame; the window
    // procedure translates each key and hands it, and the close request, to
    // the keyboard thread (KeyboardQueue.h).
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (typedBySystem(message))
            TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    followScreen();
}

std::unique_ptr<KeyboardBackend> WglWindow::openKeyboard(std::string& error)
{
    return KeyboardQueue::open(_keyboard, error);
}

std::unique_ptr<SwapBackend> WglWindow::openSwapControl(std::string& limitation) const
{
    std::unique_ptr<SwapBackend> control = WglSwapInterval::open(_dc.get(), _context.get());
    if (!control)
        limitation = withoutSwapControl(WglSwapInterval::candidateNames());
    return control;
}

void WglWindow::WindowEnd::operator()(HWND window) const
{
    // The display and the machine may sleep again (a no-op where the window
    // was never shown).
    SetThreadExecutionState(ES_CONTINUOUS);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    ::DestroyWindow(window);
}

void WglWindow::ContextEnd::operator()(HGLRC context) const
{
    if (wglGetCurrentContext() == context)
        wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
}

WglWindow::~WglWindow() = default;

} // namespace platform::win32
