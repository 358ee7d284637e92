// A private D-Bus session bus for a test's compositor (mutter's remote-desktop
// interface, kwin's scripting), so that the test can reach what the
// compositor offers there and nothing reaches the desktop's own bus.
#pragma once

#include "Process.h"

#include <memory>
#include <string>

typedef struct sd_bus sd_bus;

namespace testsupport {

class SessionBus {
public:
    // A dbus-daemon on a socket in `folder`; throws CompositorUnavailable
    // when it does not start.
    explicit SessionBus(const std::string& folder);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // For DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return _address; }
    // The test's own connection to it, made on first use; nullptr with
    // `failure` when it cannot be had.
    sd_bus* connection(std::string& failure);
    // Closes that connection (the compositor may watch who leaves).
    void disconnect();

private:
    std::string _address;
    std::unique_ptr<Process> _daemon;
    sd_bus* _connection = nullptr;
};

} // namespace testsupport
