#include <platform/FileAccess.h>

#include "FileGate.h"
#include "ProcAddress.h"
#include "Utf16.h"

#include <osgDB/Registry>

#include <windows.h>

#include <delayimp.h>

// The freetype plugin is linked in, not loaded from a DLL; this registers it.
USE_OSGPLUGIN(freetype)

namespace {
using platform::win32::widen;

// A folder Windows names, with a file name after it.
using FolderQuery = UINT(WINAPI*)(LPWSTR, UINT);
std::wstring inFolder(FolderQuery folder, const std::wstring& name)
{
    wchar_t path[MAX_PATH];
    const UINT length = folder(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::wstring(path, length) + L"\\" + name;
}

// OPENGL32.dll is not among the DLLs Windows always takes from system32, so
// the loader would look for it in the program's folder first: the program
// imports it delay-loaded (cmake/WindowsDependencies.cmake), and the first
// call loads it here, by its full system32 path.
FARPROC WINAPI loadFromSystem32(unsigned notification, PDelayLoadInfo info)
{
    if (notification != dliNotePreLoadLibrary)
        return nullptr;
    const std::wstring path = inFolder(GetSystemDirectoryW, widen(info->szDll));
    if (path.empty())
        return nullptr;
    return reinterpret_cast<FARPROC>(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

// Every DLL loaded by name from now on (the system's own, the GL driver's)
// comes from system32, never from the program's folder, the current directory
// or PATH. SetDefaultDllDirectories exists from Windows 8 on, and on 7 and
// Vista with an update: looked up, so the program starts without it.
void loadDllsFromSystem32Only()
{
    using SetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
    if (HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll"))
        if (auto setDefault = platform::win32::procAddress<SetDefaultDllDirectories>(
                GetProcAddress(kernel32, "SetDefaultDllDirectories")))
            if (setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
                return;
    // Without it, at least not the current directory.
    SetDllDirectoryW(L"");
}

// "%SystemRoot%\Fonts\<name>" when that file exists, in the ANSI code page:
// the freetype plugin opens narrow file names with the C runtime, which reads
// them so. A name the code page cannot spell is not found.
std::string systemFont(const std::string& fileName)
{
    const std::wstring path = inFolder(GetSystemWindowsDirectoryW, L"Fonts\\" + widen(fileName));
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.data(), static_cast<int>(path.size()),
                                           nullptr, 0, nullptr, &lossy);
    if (length <= 0 || lossy)
        return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.data(), static_cast<int>(path.size()), narrow.data(), length,
                        nullptr, nullptr);
    return narrow;
}
} // namespace

// In the object main() links, so that it is this one, not the C runtime's
// empty default, that the delay-load helper finds.
extern "C" {
PfnDliHook __pfnDliNotifyHook2 = loadFromSystem32;
}

namespace platform {

void installFileAccess()
{
    loadDllsFromSystem32Only();
    osgDB::Registry* registry = osgDB::Registry::instance();
    // Looking in the fonts folder cannot fail but for want of the font.
    osg::ref_ptr<FileGate> gate =
        new FileGate([](const std::string& fileName, std::string&) { return systemFont(fileName); });
    registry->setFindFileCallback(gate.get());
    registry->setReadFileCallback(gate.get());
}

} // namespace platform
