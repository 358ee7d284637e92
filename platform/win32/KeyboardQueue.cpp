#include "KeyboardQueue.h"

#include "ErrorText.h"

#include <Producer/KeyboardMouseCallback.h>

namespace platform::win32 {

namespace {
// A keyboardKey message's lParam: whether the key was pressed, and its kind.
constexpr LPARAM pressedBit = 1;

LPARAM keyParameter(TranslatedKey::Kind kind, bool press)
{
    return static_cast<LPARAM>(kind) << 1 | (press ? pressedBit : 0);
}

TranslatedKey::Kind kindOf(LPARAM parameter)
{
    return static_cast<TranslatedKey::Kind>(parameter >> 1);
}
} // namespace

void postKey(const KeyboardHandOff& handOff, const TranslatedKey& key, bool press)
{
    if (key.kind == TranslatedKey::Kind::none)
        return;
    if (const DWORD thread = handOff.thread)
        PostThreadMessageW(thread, keyboardKey, key.key, keyParameter(key.kind, press));
}

void postClose(KeyboardHandOff& handOff)
{
    if (const DWORD thread = handOff.thread)
        PostThreadMessageW(thread, keyboardShutdown, 0, 0);
    else
        handOff.closePending = true;
}

std::unique_ptr<KeyboardQueue> KeyboardQueue::open(KeyboardHandOff& handOff, std::string& error)
{
    if (handOff.thread) {
        error = "the window already has a keyboard thread";
        return nullptr;
    }
    std::unique_ptr<KeyboardQueue> queue(new KeyboardQueue(handOff));
    queue->_ready.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!queue->_ready) {
        error = "cannot make the keyboard thread's start-up event: " + errorText(GetLastError());
        return nullptr;
    }
    return queue;
}

KeyboardQueue::~KeyboardQueue() = default;

void KeyboardQueue::started()
{
    // Keys posted before the thread has a queue would be lost, so the window
    // learns of the thread only once its queue exists.
    WaitForSingleObject(_ready.get(), INFINITE);
    _handOff.thread = _threadId;
    if (_handOff.closePending) {
        _handOff.closePending = false;
        PostThreadMessageW(_threadId, keyboardShutdown, 0, 0);
    }
}

void KeyboardQueue::run(Producer::KeyboardMouseCallback* callback)
{
    MSG message;
    // The first call of a message function makes the thread's queue.
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    _threadId = GetCurrentThreadId();
    SetEvent(_ready.get());

    // The stop request is looked at before every message: keys still queued
    // when the keyboard is released must not run callbacks after it.
    while (GetMessageW(&message, nullptr, 0, 0) > 0 && !_stopRequested.load()) {
        if (!callback)
            continue;
        switch (message.message) {
        case keyboardKey:
            deliverKey(*callback,
                       TranslatedKey{kindOf(message.lParam), static_cast<Producer::KeyCharacter>(message.wParam)},
                       (message.lParam & pressedBit) != 0);
            break;
        case keyboardShutdown:
            callback->shutdown();
            break;
        default:
            break;
        }
    }
}

void KeyboardQueue::stop()
{
    if (_handOff.thread == _threadId)
        _handOff.thread = 0;
    _stopRequested.store(true);
    // Wakes GetMessage; should the queue be full, the thread is awake anyway
    // and sees the stop request at its next message.
    PostThreadMessageW(_threadId, WM_QUIT, 0, 0);
}

} // namespace platform::win32
