// Keyboard events of a RenderSurface, read on a thread of their own over a
// separate X connection and delivered to a KeyboardMouseCallback.
#pragma once

#include <Producer/KeyboardMouseCallback.h>
#include <Producer/Referenced.h>
#include <Producer/RenderSurface.h>

#include <OpenThreads/Thread>

#include <atomic>
#include <memory>

namespace Producer {

class KeyboardMouse : public OpenThreads::Thread, public Referenced {
public:
    explicit KeyboardMouse(RenderSurface* surface);

    // Install before startThread(); the thread reads it without a lock.
    void setCallback(KeyboardMouseCallback* callback);
    KeyboardMouseCallback* getCallback() const { return _callback.get(); }

    // Returns 0 once the thread runs (OpenThreads convention), non-zero otherwise.
    int startThread();

    void run() override;

protected:
    // Stops the thread and joins it before returning, so no callback runs afterwards.
    ~KeyboardMouse() override;

private:
    void stopThread();

    struct Connection;
    ref_ptr<RenderSurface> _surface;
    ref_ptr<KeyboardMouseCallback> _callback;
    std::unique_ptr<Connection> _connection;
    std::atomic<bool> _threadStarted{false};
};

} // namespace Producer
