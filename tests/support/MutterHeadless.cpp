/*
 * Runs mutter with one virtual monitor on a session bus of its own and drives it over D-Bus. The
 * constructor brings things up in the order they depend on each other: bus, compositor,
 * connection, remote-desktop session, first key. Keys go through that session's object path, while
 * the scale goes through the display configuration service on the same connection. The destructor
 * ends the session while mutter can still answer, then leaves the bus, then stops the process.
 */
#include "MutterHeadless.h"

#include "TestTime.h"

#include <systemd/sd-bus.h>

#include <fstream>
#include <filesystem>
#include <thread>

namespace testsupport {

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr const char* mutterPath = "/usr/bin/mutter";
constexpr const char* service = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* sessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* displayConfig = "org.gnome.Mutter.DisplayConfig";
} // namespace

MutterHeadless::MutterHeadless(int width, int height, bool fractionalScales)
    : _mode(std::to_string(width) + "x" + std::to_string(height) + "@60.000")
{
    const std::string missing = missingProgram({{mutterPath, "mutter"}});
    if (!missing.empty())
        throw CompositorUnavailable(missing);
    // Made before mutter starts, since its address goes into mutter's environment.
    _bus = std::make_unique<SessionBus>(runtimeDirectory());
    Environment environment{{"XDG_RUNTIME_DIR", runtimeDirectory()}, {"DBUS_SESSION_BUS_ADDRESS", _bus->address()}};
    if (fractionalScales) {
        // GLib's keyfile settings backend, reading a file of our own.
        const std::string folder = runtimeDirectory() + "/config/glib-2.0/settings";
        // Folder and file are written before mutter starts, so the feature is on from its first
        // read of the settings.
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/keyfile") << "[org/gnome/mutter]\n"
                                           << "experimental-features=['scale-monitor-framebuffer']\n";
        environment.insert(environment.end(),
                           {{"GSETTINGS_BACKEND", "keyfile"}, {"XDG_CONFIG_HOME", runtimeDirectory() + "/config"}});
    }
    start({{mutterPath, "--headless", "--wayland", "--no-x11", "--wayland-display=wl-test",
            "--virtual-monitor=" + std::to_string(width) + "x" + std::to_string(height) + "@60"},
           environment, {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY", "GSETTINGS_BACKEND", "XDG_CONFIG_HOME"}},
          "wl-test", "mutter (headless)");

    std::string failure;
    _connection = _bus->connection(failure);
    if (!_connection)
        throw CompositorUnavailable("mutter's session bus: " + failure);
    // Mutter takes its name on the bus a little after it serves Wayland clients.
    const auto sessionUntil = Clock::now() + deadline(10s);
    // Each failed try leaves the session path empty and its reason in `failure`, so after the
    // deadline the exception below carries the last one.
    while (_session.empty() && Clock::now() < sessionUntil) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const char* path = nullptr;
        if (sd_bus_call_method(_connection, service, "/org/gnome/Mutter/RemoteDesktop", service, "CreateSession", &error,
                               &reply, "") >= 0 &&
            sd_bus_message_read(reply, "o", &path) >= 0)
            _session = path;
        else
            failure = error.message ? error.message : "no answer";
        // The path read from the reply points into it, so it had to be copied into _session before
        // this.
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        if (_session.empty())
            std::this_thread::sleep_for(50ms);
    }
    // With no session, Start is not called and this error stays unset, which keeps CreateSession's
    // reason in `failure`.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const bool started = !_session.empty() &&
                         sd_bus_call_method(_connection, service, _session.c_str(), sessionInterface, "Start", &error,
                                            nullptr, "") >= 0;
    if (!started && error.message)
        failure = error.message;
    sd_bus_error_free(&error);
    if (!started) {
        // The destructor does not run for an object whose constructor throws, so the connection is
        // dropped here.
        _bus->disconnect();
        throw CompositorUnavailable("mutter's remote-desktop session did not start: " + failure);
    }
    // HACK: mutter 43 loses the first key its session's new virtual keyboard
    // sends; a Shift tap, which no window sees yet, is that one.
    tapKey(0xffe1); // XK_Shift_L
}

MutterHeadless::~MutterHeadless()
{
    if (_connection && !_session.empty())
        sd_bus_call_method(_connection, service, _session.c_str(), sessionInterface, "Stop", nullptr, nullptr, "");
    _bus->disconnect();
    _connection = nullptr;
    stop();
}

// The call waits for mutter's reply, so events sent one after another keep their order.
bool MutterHeadless::notifyKeysym(unsigned int keysym, bool pressed)
{
    return _connection && sd_bus_call_method(_connection, service, _session.c_str(), sessionInterface,
                                             "NotifyKeyboardKeysym", nullptr, nullptr, "ub", keysym,
                                             static_cast<int>(pressed)) >= 0;
}

// Reads the current state, then applies a configuration that differs from it in scale, quoting the
// state's serial. In the arguments of ApplyMonitorsConfig an array is its length followed by its
// elements: 1 logical monitor, 1 monitor within it, and 0 for each of the two property lists.
bool MutterHeadless::setScale(double scale, std::string& failure)
{
    if (!_connection) {
        failure = "no connection to mutter's bus";
        return false;
    }
    // The configuration's serial and the monitor's connector, from the state
    // it is to replace: (serial, [((connector, vendor, product, serial), ...)], ...).
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* state = nullptr;
    std::uint32_t serial = 0;
    const char* connector = nullptr;
    // Each step reads on from where the one before stopped, so the first failure ends the chain.
    // Entering a container gives 0 when nothing is left, hence the test for more than 0: a list
    // without monitors counts as a failure. Only the first monitor is read.
    bool read = sd_bus_call_method(_connection, displayConfig, "/org/gnome/Mutter/DisplayConfig", displayConfig,
                                   "GetCurrentState", &error, &state, "") >= 0 &&
                sd_bus_message_read(state, "u", &serial) >= 0 &&
                sd_bus_message_enter_container(state, 'a', "((ssss)a(siiddada{sv})a{sv})") > 0 &&
                sd_bus_message_enter_container(state, 'r', "(ssss)a(siiddada{sv})a{sv}") > 0 &&
                sd_bus_message_read(state, "(ssss)", &connector, nullptr, nullptr, nullptr) >= 0;
    // Applied for now (method 1, temporary): one logical monitor at 0,0, primary, not turned.
    read = read && sd_bus_call_method(_connection, displayConfig, "/org/gnome/Mutter/DisplayConfig", displayConfig,
                                      "ApplyMonitorsConfig", &error, nullptr, "uua(iiduba(ssa{sv}))a{sv}", serial,
                                      1u, 1, 0, 0, scale, 0u, 1, 1, connector, _mode.c_str(), 0, 0) >= 0;
    // A reply that came but could not be parsed sets no D-Bus error, which is when the fixed text
    // is used.
    if (!read)
        failure = error.message ? error.message : "GetCurrentState's answer was not what mutter 43 sends";
    // Released only now because `connector` points into this message and the second call still
    // needs it.
    sd_bus_message_unref(state);
    sd_bus_error_free(&error);
    return read;
}

// With modifiers Control and Shift and the key A, mutter gets Control down, Shift down, A down, A
// up, Shift up, Control up.
bool MutterHeadless::tapKey(unsigned int keysym, const std::vector<unsigned int>& modifiers)
{
    bool sent = true;
    // The call stands left of the && so that it is made even after an earlier one failed; the
    // result still stays false.
    for (unsigned int modifier : modifiers)
        sent = notifyKeysym(modifier, true) && sent;
    sent = notifyKeysym(keysym, true) && notifyKeysym(keysym, false) && sent;
    // Runs whatever happened before, so that no modifier stays held for the keys that follow.
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
        sent = notifyKeysym(*modifier, false) && sent;
    return sent;
}

} // namespace testsupport
