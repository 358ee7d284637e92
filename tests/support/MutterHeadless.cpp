/*
 * Starts a headless mutter on a private session bus and types into it through a remote-desktop
 * session. The constructor brings up the bus, the compositor, the connection and the session in
 * that order, since each needs the one before. Key calls then go over that same connection to the
 * session's object path. The destructor takes them down in reverse.
 */
#include "MutterHeadless.h"

#include "TestTime.h"

#include <systemd/sd-bus.h>

#include <thread>

namespace testsupport {

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr const char* mutterPath = "/usr/bin/mutter";
// Serves as both the bus name and the interface that has CreateSession.
constexpr const char* service = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* sessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
} // namespace

MutterHeadless::MutterHeadless(int width, int height)
{
    const std::string missing = missingProgram({{mutterPath, "mutter"}});
    if (!missing.empty())
        throw CompositorUnavailable(missing);
    // Has to exist before start(), which passes its address to mutter in the environment.
    _bus = std::make_unique<SessionBus>(runtimeDirectory());
    start({{mutterPath, "--headless", "--wayland", "--no-x11", "--wayland-display=wl-test",
            "--virtual-monitor=" + std::to_string(width) + "x" + std::to_string(height) + "@60"},
           {{"XDG_RUNTIME_DIR", runtimeDirectory()}, {"DBUS_SESSION_BUS_ADDRESS", _bus->address()}},
           {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"}},
          "wl-test", "mutter (headless)");

    std::string failure;
    _connection = _bus->connection(failure);
    if (!_connection)
        throw CompositorUnavailable("mutter's session bus: " + failure);
    // Mutter takes its name on the bus a little after it serves Wayland clients.
    const auto sessionUntil = Clock::now() + deadline(10s);
    // An empty `_session` means not created yet. Each failed try overwrites `failure`, so the
    // exception carries the latest reason.
    while (_session.empty() && Clock::now() < sessionUntil) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const char* path = nullptr;
        // `path` points into `reply`, so it is copied to `_session` before the message is
        // released.
        if (sd_bus_call_method(_connection, service, "/org/gnome/Mutter/RemoteDesktop", service, "CreateSession", &error,
                               &reply, "") >= 0 &&
            sd_bus_message_read(reply, "o", &path) >= 0)
            _session = path;
        else
            failure = error.message ? error.message : "no answer";
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        if (_session.empty())
            std::this_thread::sleep_for(50ms);
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const bool started = !_session.empty() &&
                         sd_bus_call_method(_connection, service, _session.c_str(), sessionInterface, "Start", &error,
                                            nullptr, "") >= 0;
    if (!started && error.message)
        failure = error.message;
    sd_bus_error_free(&error);
    if (!started) {
        // The destructor does not run for an object whose constructor throws, so the bus is
        // disconnected here.
        _bus->disconnect();
        throw CompositorUnavailable("mutter's remote-desktop session did not start: " + failure);
    }
    // HACK: mutter 43 loses the first key its session's new virtual keyboard
    // sends; a Shift tap, which no window sees yet, is that one.
    tapKey(0xffe1); // XK_Shift_L
}

MutterHeadless::~MutterHeadless()
{
    // The session is stopped while the connection is still open, and mutter itself goes last.
    // `_connection` belongs to `_bus`, so it is only cleared here, not released.
    if (_connection && !_session.empty())
        sd_bus_call_method(_connection, service, _session.c_str(), sessionInterface, "Stop", nullptr, nullptr, "");
    _bus->disconnect();
    _connection = nullptr;
    stop();
}

bool MutterHeadless::notifyKeysym(unsigned int keysym, bool pressed)
{
    // D-Bus type "b" is passed to sd-bus as an int, hence the cast.
    return _connection && sd_bus_call_method(_connection, service, _session.c_str(), sessionInterface,
                                             "NotifyKeyboardKeysym", nullptr, nullptr, "ub", keysym,
                                             static_cast<int>(pressed)) >= 0;
}

bool MutterHeadless::tapKey(unsigned int keysym, const std::vector<unsigned int>& modifiers)
{
    bool sent = true;
    // The call stands left of `&& sent`, so it is made even after an earlier failure. With
    // modifiers Control and Shift the order is Control down, Shift down, key down, key up, Shift
    // up, Control up.
    for (unsigned int modifier : modifiers)
        sent = notifyKeysym(modifier, true) && sent;
    // The key's release is sent only if its press was accepted.
    sent = notifyKeysym(keysym, true) && notifyKeysym(keysym, false) && sent;
    // Runs whatever failed above, so that no modifier is left held for later keys.
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
        sent = notifyKeysym(*modifier, false) && sent;
    return sent;
}

} // namespace testsupport
