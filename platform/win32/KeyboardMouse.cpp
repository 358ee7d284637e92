#include <Producer/KeyboardMouse.h>

#include "ErrorText.h"
#include "RenderSurfaceNative.h"

namespace Producer {

// The thread's message queue and what the window's thread needs to reach it.
// The window procedure (on the window's thread) posts keys and the close
// request to this thread's queue; see RenderSurface::swapBuffers().
struct KeyboardMouse::Connection {
    // Set once run() has a message queue to post to.
    HANDLE ready = nullptr;
    DWORD threadId = 0;
    std::atomic<bool> stopRequested{false};

    ~Connection()
    {
        if (ready)
            CloseHandle(ready);
    }
};

KeyboardMouse::KeyboardMouse(RenderSurface* surface)
    : _surface(surface), _connection(std::make_unique<Connection>())
{
    if (!surface->native().window) {
        _startError = "the keyboard has no window to listen to: the window was never realized";
        return;
    }
    _connection->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!_connection->ready)
        _startError = "cannot make the keyboard thread's start-up event: " +
                      platform::win32::errorText(GetLastError());
}

void KeyboardMouse::setCallback(KeyboardMouseCallback* callback)
{
    _callback = callback;
}

const std::string& KeyboardMouse::getStartError() const
{
    return _startError;
}

int KeyboardMouse::startThread()
{
    const RenderSurface::Native& native = _surface->native();
    if (_threadStarted || !native.window || !_connection->ready)
        return -1;
    if (native.keyboardThread.load()) {
        _startError = "the window already has a keyboard thread";
        return -1;
    }
    const int result = OpenThreads::Thread::startThread();
    if (result != 0) {
        _startError = "cannot start the keyboard thread (error " + std::to_string(result) + ")";
        return result;
    }
    _threadStarted = true;
    // Keys posted before the thread has a queue would be lost, so the window
    // learns of the thread only once its queue exists.
    WaitForSingleObject(_connection->ready, INFINITE);
    native.keyboardThread.store(_connection->threadId);
    if (native.closePending) {
        native.closePending = false;
        PostThreadMessageW(_connection->threadId, keyboardShutdown, 0, 0);
    }
    return 0;
}

void KeyboardMouse::run()
{
    Connection& c = *_connection;
    MSG message;
    // The first call of a message function makes the thread's queue.
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    c.threadId = GetCurrentThreadId();
    SetEvent(c.ready);

    // The stop request is looked at before every message: keys still queued
    // when the keyboard is released must not run callbacks after it.
    while (GetMessageW(&message, nullptr, 0, 0) > 0 && !c.stopRequested.load()) {
        KeyboardMouseCallback* callback = _callback.get();
        if (!callback)
            continue;
        const auto key = static_cast<KeyCharacter>(message.wParam);
        switch (message.message) {
        case keyboardKeyPress:
            callback->keyPress(key);
            break;
        case keyboardKeyRelease:
            callback->keyRelease(key);
            break;
        case keyboardSpecialKeyPress:
            callback->specialKeyPress(key);
            break;
        case keyboardSpecialKeyRelease:
            callback->specialKeyRelease(key);
            break;
        case keyboardShutdown:
            callback->shutdown();
            break;
        default:
            break;
        }
    }
}

void KeyboardMouse::stopThread()
{
    if (!_threadStarted)
        return;
    const RenderSurface::Native& native = _surface->native();
    DWORD ours = _connection->threadId;
    native.keyboardThread.compare_exchange_strong(ours, 0);
    _connection->stopRequested.store(true);
    // Wakes GetMessage; should the queue be full, the thread is awake anyway
    // and sees the stop request at its next message.
    PostThreadMessageW(_connection->threadId, WM_QUIT, 0, 0);
    join();
    _threadStarted = false;
}

KeyboardMouse::~KeyboardMouse()
{
    stopThread();
}

} // namespace Producer
