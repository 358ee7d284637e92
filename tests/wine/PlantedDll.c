/* A DLL planted where a Windows program might look for the DLLs it loads:
   loaded, it leaves a marker named after its own path in the folder that
   SWAPMETER_PLANTED_MARKERS names, so that a test sees it ran. */
#include <windows.h>

#include <wchar.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved)
{
    wchar_t folder[2048], own[2048], path[4096];
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    DWORD length = GetEnvironmentVariableW(L"SWAPMETER_PLANTED_MARKERS", folder, 2048);
    if (length == 0 || length >= 2048)
        return TRUE;
    length = GetModuleFileNameW(self, own, 2048);
    if (length == 0 || length >= 2048)
        return TRUE;
    for (wchar_t* c = own; *c; ++c)
        if (*c == L'\\' || *c == L'/' || *c == L':')
            *c = L'_';
    swprintf(path, 4096, L"%ls\\%ls", folder, own);
    HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (marker != INVALID_HANDLE_VALUE)
        CloseHandle(marker);
    return TRUE;
}
