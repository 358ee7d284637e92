// KeyboardMouse over the keyboard backend of its window's window system
// (WindowBackend.h): the thread's start, body and end are the same everywhere.
#include <Producer/KeyboardMouse.h>

#include "WindowBackend.h"

namespace Producer {

KeyboardMouse::KeyboardMouse(RenderSurface* surface) : _surface(surface)
{
    // Either failure leaves no backend and a reason in _startError; startThread then returns -1
    // without touching that reason.
    if (platform::WindowBackend* window = surface->backend())
        _backend = window->openKeyboard(_startError);
    else
        _startError = "the keyboard has no window to listen to: the window was never realized";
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
    if (_threadStarted || !_backend)
        return -1;
    platform::clearThreadStartCause();
    const int result = OpenThreads::Thread::startThread();
    if (result != 0) {
        _startError = "cannot start the keyboard thread: " + platform::threadStartCause(result);
        return result;
    }
    // Set only after a successful start, so stopThread never joins a thread that did not start.
    _threadStarted = true;
    _backend->started();
    return 0;
}

void KeyboardMouse::run()
{
    _backend->run(_callback.get());
}

void KeyboardMouse::stopThread()
{
    if (!_threadStarted)
        return;
    // Must come before join: run() goes on until the backend is stopped, so joining first would
    // wait without end.
    _backend->stop();
    join();
    _threadStarted = false;
}

KeyboardMouse::~KeyboardMouse()
{
    // The thread uses _backend and _callback, so it has to end here, before the members are
    // destroyed.
    stopThread();
}

} // namespace Producer
