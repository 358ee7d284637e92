#include "ErrorText.h"

#include "Owned.h"
#include "WindowBackend.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

std::string threadStartCause(int error, int crtError, unsigned long systemError)
{
    if (systemError != 0)
        return errorText(systemError);
    const int cause = error > 0 ? error : crtError;
    return cause > 0 ? std::string(std::strerror(cause)) : "error " + std::to_string(error);
}

namespace {

DWORD WINAPI doNothing(void*)
{
    return 0;
}

// Empty when a thread starts now, else why not.
std::string threadStartFailure()
{
    const HANDLE thread = CreateThread(nullptr, 0, doNothing, nullptr, 0, nullptr);
    if (!thread)
        return withLastError("no thread can be started");
    WaitForSingleObject(thread, 1000);
    CloseHandle(thread);
    return {};
}

} // namespace

std::string withWindowError(const std::string& failure)
{
    const DWORD code = GetLastError();
    // HACK: wine fails CreateWindowEx when it has no display driver, which is
    // when it could not open its X display at start (a display that goes later
    // ends the process in wine's own words): wine 8 sets no error code, wine 10
    // ERROR_INVALID_WINDOW_HANDLE. Either way its X11 driver is not loaded in
    // the process, as it is once a display is open. Its ntdll tells it from
    // Windows; the Unix environment is the process's.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const bool wine = ntdll && GetProcAddress(ntdll, "wine_get_version");
    if (!wine || GetModuleHandleW(L"winex11.drv")) {
        if (code != ERROR_SUCCESS)
            return failure + ": " + errorText(code);
        return failure + (wine ? ": wine gave no reason" : ": Windows gave no reason");
    }
    // Nor is it the display when a limit on the user's threads or processes
    // (ulimit -u) kept wine from starting its desktop process, explorer.exe:
    // then no thread of the program starts either.
    const std::string threads = threadStartFailure();
    if (!threads.empty())
        return failure + ": wine cannot start its desktop process: " + threads;
    char display[256];
    const DWORD length = GetEnvironmentVariableA("DISPLAY", display, sizeof display);
    if (length == 0 || length >= sizeof display)
        return failure + ": wine has no X display to show it on (DISPLAY is not set)";
    return failure + ": wine cannot open X display '" + std::string(display, length) +
           "': is an X server running and answering there?";
}

} // namespace platform::win32

namespace platform {

std::string threadStartCause(int error)
{
    return win32::threadStartCause(error, errno, _doserrno);
}

void clearThreadStartCause()
{
    errno = 0;
    _doserrno = 0;
}

} // namespace platform
