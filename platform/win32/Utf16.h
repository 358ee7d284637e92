// UTF-8 text to the UTF-16 that Windows' wide functions take. Needs <windows.h>.
#pragma once

#include <windows.h>

#include <string>

namespace platform::win32 {

inline std::wstring widen(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

} // namespace platform::win32
