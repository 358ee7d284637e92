#include <platform/Console.h>

#include "OutsideText.h"
#include "Owned.h"
#include "PreMainStreams.h"
#include "Utf16.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace {
// A GUI program started from a console gets no standard handles; one whose
// parent redirected stderr has a file or pipe there.
bool isUsable(HANDLE handle)
{
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

struct PendingLine {
    HANDLE handle;
    std::string text;
};

DWORD WINAPI writePendingLine(void* parameter)
{
    const std::unique_ptr<PendingLine> line(static_cast<PendingLine*>(parameter));
    const char* at = line->text.data();
    std::size_t left = line->text.size();
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(line->handle, at, static_cast<DWORD>(left), &written, nullptr) || written == 0)
            return 1;
        at += written;
        left -= written;
    }
    return 0;
}

// Whether the whole line went out within `patienceMs`. A pipe nobody drains,
// or a console whose user is selecting text, blocks the write: it runs on a
// thread of its own, and a line that cannot go out in time is given up.
bool writeLine(const std::string& message, DWORD patienceMs)
{
    HANDLE stderrHandle = GetStdHandle(STD_ERROR_HANDLE);
    if (!isUsable(stderrHandle))
        return false;
    auto* line = new PendingLine{stderrHandle, "swapmeter: " + message + "\n"};
    const Owned<void, CloseHandle> writer(CreateThread(nullptr, 0, writePendingLine, line, 0, nullptr));
    if (!writer) {
        // No thread can start (a limit on threads or processes): a file or a
        // console takes the line at once, a pipe may never.
        if (GetFileType(stderrHandle) != FILE_TYPE_PIPE)
            return writePendingLine(line) == 0;
        delete line;
        return false;
    }
    bool written = false;
    if (WaitForSingleObject(writer.get(), patienceMs) == WAIT_TIMEOUT) {
        CancelSynchronousIo(writer.get());
    } else {
        DWORD status = 1;
        written = GetExitCodeThread(writer.get(), &status) && status == 0;
    }
    return written;
}

void attachStderr()
{
    if (isUsable(GetStdHandle(STD_ERROR_HANDLE)))
        return;
    // Started from a terminal: write into it. From Explorer there is none to attach to.
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return;
    SetStdHandle(STD_ERROR_HANDLE, console);
    // The C runtime's stderr as well, for what the libraries print.
    std::freopen("CONOUT$", "w", stderr);
}

} // namespace

void prepareStandardStreams()
{
    const std::vector<std::string> preMainLines = win32::endPreMainStreams();
    attachStderr();
    // OpenSceneGraph is the one library linked into the exe that writes
    // lines; these it wrote while its statics were made.
    for (const std::string& line : preMainLines) {
        const std::string message = strayLineMessage(line, "OpenSceneGraph");
        if (!message.empty())
            printMessage(message);
    }
}

void printMessage(const std::string& message)
{
    // Never long enough to hold the frames up.
    writeLine(shownLine(message), 100);
}

void flushMessages() {}

void reportStartupFailure(const std::string& message)
{
    // Started from Explorer there is no stderr; where one was given but takes
    // no line (a full or broken pipe, a file opened for reading), nobody would
    // read it there either. The program ends next: it can wait longer than a
    // frame, so that a loaded machine's slow write is not taken for a lost one.
    if (!writeLine(shownLine(message), 1000))
        MessageBoxW(nullptr, platform::win32::widen("swapmeter: " + message).c_str(), L"swapmeter", MB_OK | MB_ICONERROR);
}

} // namespace platform
