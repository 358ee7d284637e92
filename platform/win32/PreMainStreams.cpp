#include "PreMainStreams.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace platform::win32 {

namespace {

constexpr std::size_t kept = 64 * 1024;

struct Capture {
    HANDLE reader = nullptr;
    HANDLE thread = nullptr;
    int savedOut = -1; // fd 1 and fd 2 as they were; -1: they had none
    int savedErr = -1;
    std::string text;  // the drain thread's until it ends
};

// Made before the program's statics: a pointer, constant-initialised.
Capture* capture = nullptr;

DWORD WINAPI drain(void* parameter)
{
    auto* taken = static_cast<Capture*>(parameter);
    char buffer[4096];
    DWORD got = 0;
    // Ends once every write end is closed (ERROR_BROKEN_PIPE).
    while (ReadFile(taken->reader, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        if (taken->text.size() < kept)
            taken->text.append(buffer, std::min<std::size_t>(got, kept - taken->text.size()));
    }
    return 0;
}

void restore(int saved, int fd)
{
    if (saved >= 0) {
        _dup2(saved, fd);
        _close(saved);
    } else {
        _close(fd);
    }
}

} // namespace

void takePreMainStreams()
{
    HANDLE reader = nullptr, writer = nullptr;
    if (!CreatePipe(&reader, &writer, nullptr, kept))
        return;
    auto* taken = new Capture;
    taken->reader = reader;
    taken->thread = CreateThread(nullptr, 0, drain, taken, 0, nullptr);
    const int written = taken->thread ? _open_osfhandle(reinterpret_cast<std::intptr_t>(writer), _O_WRONLY | _O_BINARY) : -1;
    if (written < 0) {
        CloseHandle(writer);
        if (taken->thread) {
            WaitForSingleObject(taken->thread, INFINITE); // ends at once: its pipe has no writer
            CloseHandle(taken->thread);
        }
        CloseHandle(reader);
        delete taken;
        return;
    }
    // A program started from Explorer has neither: they are closed again at the end.
    taken->savedOut = _dup(1);
    taken->savedErr = _dup(2);
    _dup2(written, 1);
    _dup2(written, 2);
    _close(written);
    capture = taken;
}

std::vector<std::string> endPreMainStreams()
{
    Capture* taken = capture;
    capture = nullptr;
    if (!taken)
        return {};
    // What stdio holds goes into the pipe first: the default handler's fputs.
    std::fflush(stdout);
    std::fflush(stderr);
    restore(taken->savedOut, 1);
    restore(taken->savedErr, 2);
    // The last write end is gone: the thread reads the rest and ends. Should
    // it not (a write end somewhere else), its text stays its own.
    if (WaitForSingleObject(taken->thread, 1000) != WAIT_OBJECT_0)
        return {};
    CloseHandle(taken->thread);
    CloseHandle(taken->reader);
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < taken->text.size()) {
        std::size_t end = taken->text.find('\n', from);
        if (end == std::string::npos)
            end = taken->text.size();
        std::string line = taken->text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        from = end + 1;
    }
    delete taken;
    return lines;
}

} // namespace platform::win32
