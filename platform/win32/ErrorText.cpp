#include "ErrorText.h"

#include <windows.h>

namespace platform::win32 {

std::string errorText(unsigned long code)
{
    std::string text = "error " + std::to_string(code);
    char* message = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<char*>(&message), 0, nullptr);
    if (length > 0 && message) {
        std::string described(message, length);
        // The system's texts end in a full stop and a line break.
        while (!described.empty() && (described.back() == '\n' || described.back() == '\r' ||
                                      described.back() == '.' || described.back() == ' '))
            described.pop_back();
        if (!described.empty())
            text += ": " + described;
    }
    if (message)
        LocalFree(message);
    return text;
}

std::string withLastError(const std::string& failure)
{
    const DWORD code = GetLastError();
    return code == ERROR_SUCCESS ? failure : failure + ": " + errorText(code);
}

} // namespace platform::win32
