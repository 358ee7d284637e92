// The keyboard events of the program's X window, read on the keyboard thread
// over a connection of its own, so that thread never shares Xlib state with
// the frame loop; woken to stop through an eventfd. KeyboardMouse's backend on X11.
#pragma once

#include "Owned.h"
#include "WindowBackend.h"
#include "XErrors.h"

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace platform::x11 {

// Name of the atom the window's connection sends to the window when the
// window manager asks it to close; only the window's creator gets that request.
inline constexpr const char* closeRequestAtomName = "_SWAPMETER_CLOSE_REQUEST";

class KeyboardConnection : public KeyboardBackend {
public:
    // Opens the connection and selects the window's keys and structure
    // events; nullptr with `error` when that cannot be done.
    static std::unique_ptr<KeyboardConnection> open(const std::string& displayName, Window window,
                                                    std::string& error);
    ~KeyboardConnection() override;
    KeyboardConnection(const KeyboardConnection&) = delete;
    KeyboardConnection& operator=(const KeyboardConnection&) = delete;

    void run(Producer::KeyboardMouseCallback* callback) override;
    void stop() override;

private:
    KeyboardConnection() = default;
    bool stopRequested() const;

    Owned<Display, closeConnection> _display;
    Window _window = 0;
    Atom _closeRequest = 0;
    // The window was gone before its events could be selected.
    bool _windowGone = false;
    int _wakeFd = -1;
};

} // namespace platform::x11
