#include "ErrorText.h"

#include "Owned.h"

#include <windows.h>

namespace platform::win32 {

std::string errorText(unsigned long code)
{
    std::string text = "error " + std::to_string(code);
    char* message = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<char*>(&message), 0, nullptr);
    const Owned<char, LocalFree> owned(message);
    if (length > 0 && message) {
        std::string described(message, length);
        // The system's texts end in a full stop and a line break.
        while (!described.empty() && (described.back() == '\n' || described.back() == '\r' ||
                                      described.back() == '.' || described.back() == ' '))
            described.pop_back();
        if (!described.empty())
            text += ": " + described;
    }
    return text;
}

std::string withLastError(const std::string& failure)
{
    const DWORD code = GetLastError();
    return code == ERROR_SUCCESS ? failure : failure + ": " + errorText(code);
}

std::string withWindowError(const std::string& failure)
{
    if (GetLastError() != ERROR_SUCCESS)
        return withLastError(failure);
    // HACK: wine fails CreateWindowEx without an error code when it has no
    // display driver, which is when it could not open its X display at start
    // (a display that goes later ends the process in wine's own words). Its
    // ntdll tells it from Windows; the Unix environment is the process's.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version"))
        return failure + ": Windows gave no reason";
    char display[256];
    const DWORD length = GetEnvironmentVariableA("DISPLAY", display, sizeof display);
    if (length == 0 || length >= sizeof display)
        return failure + ": wine has no X display to show it on (DISPLAY is not set)";
    return failure + ": wine cannot open X display '" + std::string(display, length) +
           "': is an X server running there?";
}

} // namespace platform::win32
