// Keyboard events of a RenderSurface, delivered to a KeyboardMouseCallback on a
// thread of their own. X11: read over a separate X connection. Wayland: the
// seat's keyboard, read on the window's own connection through an event queue
// of the thread's (with the window's close request and pings). Windows: taken
// in by the window's thread in swapBuffers() and handed over. How is the
// window system backend's business (platform::KeyboardBackend).
#pragma once

#include <Producer/KeyboardMouseCallback.h>
#include <Producer/Referenced.h>
#include <Producer/RenderSurface.h>

#include <OpenThreads/Thread>

#include <atomic>
#include <memory>
#include <string>

namespace platform {
class KeyboardBackend;
}

namespace Producer {

class KeyboardMouse : public OpenThreads::Thread, public Referenced {
public:
    explicit KeyboardMouse(RenderSurface* surface);

    // Install before startThread(); the thread reads it without a lock.
    void setCallback(KeyboardMouseCallback* callback);
    KeyboardMouseCallback* getCallback() const { return _callback.get(); }

    // Returns 0 once the thread runs (OpenThreads convention), non-zero otherwise;
    // then getStartError() says what failed.
    int startThread();
    const std::string& getStartError() const;

    void run() override;

protected:
    // Stops the thread and joins it before returning, so no callback runs afterwards.
    ~KeyboardMouse() override;

private:
    void stopThread();

    ref_ptr<RenderSurface> _surface;
    ref_ptr<KeyboardMouseCallback> _callback;
    std::unique_ptr<platform::KeyboardBackend> _backend;
    std::atomic<bool> _threadStarted{false};
    std::string _startError;
};

} // namespace Producer
