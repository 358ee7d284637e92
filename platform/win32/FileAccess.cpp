#include <platform/FileAccess.h>

#include "ErrorText.h"
#include "FileGate.h"
#include "ProcAddress.h"
#include "Utf16.h"

#include <platform/Console.h>

#include <osgDB/Registry>

#include <windows.h>

#include <delayimp.h>

#include <string>

// The image this code is in, which the linker defines.
extern "C" IMAGE_DOS_HEADER __ImageBase;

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

namespace {
// What a delay-load descriptor's relative addresses point to in this image.
template <class T>
T* inImage(RVA rva)
{
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(&__ImageBase) + rva);
}

// The name GetProcAddress takes for an import slot: its function's name, or its ordinal.
LPCSTR procName(const IMAGE_THUNK_DATA& entry)
{
    if (IMAGE_SNAP_BY_ORDINAL(entry.u1.Ordinal))
        return MAKEINTRESOURCEA(IMAGE_ORDINAL(entry.u1.Ordinal));
    return inImage<IMAGE_IMPORT_BY_NAME>(static_cast<RVA>(entry.u1.AddressOfData))->Name;
}

std::string described(LPCSTR name)
{
    return IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name)) : std::string(name);
}

[[noreturn]] void delayLoadFailed(const std::string& message)
{
    platform::reportStartupFailure(message);
    ExitProcess(1);
}

SRWLOCK delayLoadLock = SRWLOCK_INIT;
} // namespace

// OPENGL32.dll is not among the DLLs Windows always takes from system32, so
// the loader would look for it in the program's folder first: the program
// imports it delay-loaded (cmake/WindowsDependencies.cmake), and this helper,
// which the delay-load thunks call at a function's first call, loads it by its
// full system32 path and binds the function's import slot. Defined in the
// object main() links (for installFileAccess), it is linked instead of
// mingw-w64's, which would load a DLL by name when the path fails.
// HACK: the slot lies in .idata, which binutils 2.44's ld makes read-only,
// and mingw-w64's helper writes it as it is (a page fault at the first OpenGL
// call); this one makes the slot writable for the write, as Microsoft's
// helper does for its protected delay-load tables.
extern "C" FARPROC WINAPI __delayLoadHelper2(PCImgDelayDescr descriptor, FARPROC* slot)
{
    AcquireSRWLockExclusive(&delayLoadLock);
    const std::string dll = inImage<const char>(descriptor->rvaDLLName);
    HMODULE& module = *inImage<HMODULE>(descriptor->rvaHmod);
    if (!module) {
        const std::wstring path = inFolder(GetSystemDirectoryW, widen(dll));
        module = path.empty() ? nullptr : LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module)
            delayLoadFailed(platform::win32::withLastError("cannot load " + dll + " from the system folder"));
    }
    const std::size_t index = static_cast<std::size_t>(slot - inImage<FARPROC>(descriptor->rvaIAT));
    const LPCSTR name = procName(inImage<IMAGE_THUNK_DATA>(descriptor->rvaINT)[index]);
    const FARPROC function = GetProcAddress(module, name);
    if (!function)
        delayLoadFailed(platform::win32::withLastError(dll + " has no " + described(name)));
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection))
        delayLoadFailed(platform::win32::withLastError("cannot bind " + described(name) + " from " + dll));
    *slot = function;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    ReleaseSRWLockExclusive(&delayLoadLock);
    return function;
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
