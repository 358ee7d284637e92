// The keyboard events of the program's Win32 window, on the keyboard thread.
// Windows delivers a window's messages only to the thread that made it, the
// frame-loop thread, and the callbacks run on the keyboard thread: so the
// window procedure translates each key there, once (KeyTranslation.h), and
// posts the result and the close request to this thread's message queue, the
// one hand-off; here they go to the callback as every backend delivers them
// (deliverKey). KeyboardMouse's backend on Windows.
#pragma once

#include "Owned.h"
#include "TranslatedKey.h"
#include "WindowBackend.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

namespace platform::win32 {

// Thread messages the window posts to the keyboard thread.
enum KeyboardMessage : UINT {
    // A translated key: wParam its value, lParam its kind and whether it was pressed (postKey).
    keyboardKey = WM_APP,
    keyboardShutdown,
};

// What the window knows of its keyboard thread. Used on the frame-loop
// thread only: the window procedure runs there (in swapBuffers()), and so do
// started() and stop(), which KeyboardMouse calls on the thread that owns it.
struct KeyboardHandOff {
    // The thread the window's input goes to, 0 while none listens.
    DWORD thread = 0;
    // A close request that came while no keyboard thread listened; handed
    // over when one starts.
    bool closePending = false;
};

// Posts the key to the keyboard thread, if one listens; a key that
// translates to nothing is not posted. A full queue (10000 messages) drops
// it: the thread is that far behind anyway.
void postKey(const KeyboardHandOff& handOff, const TranslatedKey& key, bool press);
// The window's close request, handed over at once or when the thread starts.
void postClose(KeyboardHandOff& handOff);

class KeyboardQueue : public KeyboardBackend {
public:
    // nullptr with `error` when the window has a keyboard thread already or
    // the start-up event cannot be made.
    static std::unique_ptr<KeyboardQueue> open(KeyboardHandOff& handOff, std::string& error);
    ~KeyboardQueue() override;
    KeyboardQueue(const KeyboardQueue&) = delete;
    KeyboardQueue& operator=(const KeyboardQueue&) = delete;

    // Waits for the thread's queue, then lets the window post to it.
    void started() override;
    void run(Producer::KeyboardMouseCallback* callback) override;
    void stop() override;

private:
    explicit KeyboardQueue(KeyboardHandOff& handOff) : _handOff(handOff) {}

    KeyboardHandOff& _handOff;
    // Set once run() has a message queue to post to.
    Owned<void, CloseHandle> _ready;
    DWORD _threadId = 0;
    std::atomic<bool> _stopRequested{false};
};

} // namespace platform::win32
