/*
 * Runs a private dbus-daemon and gives the test one lazily made connection to it. The constructor
 * returns only once the daemon's socket exists, so address() can be handed out at once. The
 * connection is owned here, and callers must not release it.
 */
#include "SessionBus.h"

#include "TestTime.h"
#include "WaylandCompositor.h"

#include <systemd/sd-bus.h>

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <thread>

namespace testsupport {

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr const char* busPath = "/usr/bin/dbus-daemon";
} // namespace

SessionBus::SessionBus(const std::string& folder)
{
    const std::string missing = missingProgram({{busPath, "dbus-daemon"}});
    if (!missing.empty())
        throw CompositorUnavailable(missing);
    const std::string socket = folder + "/bus";
    _address = "unix:path=" + socket;
    // With --nofork the daemon stays the process we started, so the destructor's signal reaches
    // it.
    _daemon = std::make_unique<Process>(ProcessOptions{
        {busPath, "--config-file=/usr/share/dbus-1/session.conf", "--address=" + _address, "--nofork", "--nopidfile",
         "--nosyslog"},
        {},
        {}});
    struct stat info;
    const auto until = Clock::now() + deadline(10s);
    // The socket file appearing is the sign of readiness; the loop also ends early if the daemon
    // dies.
    while (stat(socket.c_str(), &info) != 0 && _daemon->running() && Clock::now() < until)
        std::this_thread::sleep_for(10ms);
    if (stat(socket.c_str(), &info) != 0)
        throw CompositorUnavailable("dbus-daemon did not start: " + _daemon->stderrText());
}

SessionBus::~SessionBus()
{
    // Our connection goes first, while the daemon is still there to take what is flushed.
    disconnect();
    _daemon->signal(SIGTERM);
    _daemon->waitFor(deadline(5s));
}

sd_bus* SessionBus::connection(std::string& failure)
{
    if (_connection)
        return _connection;
    int result = sd_bus_new(&_connection);
    if (result >= 0)
        result = sd_bus_set_address(_connection, _address.c_str());
    // Marks the peer as a bus daemon, so that starting the connection also sends the Hello call a
    // bus expects first.
    if (result >= 0)
        result = sd_bus_set_bus_client(_connection, 1);
    if (result >= 0)
        result = sd_bus_start(_connection);
    // sd-bus returns negative errno values. The half-made connection is dropped, so this returns
    // nullptr and a later call starts afresh.
    if (result < 0) {
        failure = "cannot connect to the session bus at " + _address + ": " + std::strerror(-result);
        disconnect();
    }
    return _connection;
}

void SessionBus::disconnect()
{
    if (_connection)
        sd_bus_flush_close_unref(_connection);
    _connection = nullptr;
}

} // namespace testsupport
