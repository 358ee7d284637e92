#include "KwinVirtual.h"

#include "TestTime.h"

#include "fake-input-client-protocol.h"
#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"

#include <systemd/sd-bus.h>
#include <wayland-client.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace testsupport {

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr const char* kwinPath = "/usr/bin/kwin_wayland";
constexpr const char* service = "org.kde.KWin";
constexpr const char* scripting = "org.kde.kwin.Scripting";
// keyboard_key came with version 4.
constexpr std::uint32_t fakeInputVersion = 4;

// The globals' names; 0: not offered.
struct KwinGlobals {
    std::uint32_t fakeInput = 0;
    std::uint32_t outputManagement = 0;
    std::uint32_t outputDevice = 0; // the first
};

void addGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version)
{
    auto* globals = static_cast<KwinGlobals*>(data);
    if (!globals)
        return; // once they have been read
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= fakeInputVersion)
        globals->fakeInput = name;
    else if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0)
        globals->outputManagement = name;
    else if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0 && !globals->outputDevice)
        globals->outputDevice = name;
}
void removeGlobal(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{addGlobal, removeGlobal};

// The output device's events, dropped; the mode objects they bring kept in
// the vector `objects` points at, to be destroyed once every event that names
// them has been dispatched. HACK: libwayland (1.21, 1.23) drops the reference
// a queued event holds to an object destroyed before the event is dispatched
// (current_mode naming a mode), and the object leaks.
int keepNewObjects(const void* objects, void*, std::uint32_t, const wl_message* message, wl_argument* arguments)
{
    auto* kept = static_cast<std::vector<wl_proxy*>*>(const_cast<void*>(objects));
    std::size_t argument = 0;
    for (const char* type = message->signature; *type; ++type) {
        if (*type == '?' || std::isdigit(static_cast<unsigned char>(*type)))
            continue; // nullable, or the version since which the event comes
        if (*type == 'n' && arguments[argument].o)
            kept->push_back(reinterpret_cast<wl_proxy*>(arguments[argument].o));
        ++argument;
    }
    return 0;
}

// Whether kwin applied an output configuration; nothing until it says.
void configurationApplied(void* data, kde_output_configuration_v2*)
{
    *static_cast<std::optional<bool>*>(data) = true;
}
void configurationFailed(void* data, kde_output_configuration_v2*)
{
    *static_cast<std::optional<bool>*>(data) = false;
}
// Bound at version 1: newer releases' events (failure_reason) are not sent.
const kde_output_configuration_v2_listener configurationListener = [] {
    kde_output_configuration_v2_listener listener{};
    listener.applied = configurationApplied;
    listener.failed = configurationFailed;
    return listener;
}();

// For an output scale: 150 -> "1.5".
std::string decimal(int percent)
{
    std::string text = std::to_string(percent / 100);
    if (percent % 100 != 0) {
        std::string fraction = std::to_string(100 + percent % 100).substr(1);
        while (fraction.back() == '0')
            fraction.pop_back();
        text += "." + fraction;
    }
    return text;
}

// A KWin script that finds the program's window by its app id, among the
// windows KWin 6 lists with windowList() and 5 with clientList().
std::string onTheWindow(const std::string& statement)
{
    return "const windows = workspace.windowList ? workspace.windowList() : workspace.clientList();\n"
           "for (const window of windows)\n"
           "    if (window.resourceClass == \"swapmeter\")\n"
           "        window." + statement + ";\n";
}
} // namespace

KwinVirtual::KwinVirtual(int width, int height, int scalePercent)
{
    const std::string missing = missingProgram({{kwinPath, "kwin-wayland"}});
    if (!missing.empty())
        throw CompositorUnavailable(missing);
    // HACK: Debian's kwin_wayland has the file capability cap_sys_resource,
    // which a process whose bounding set lacks it cannot exec ("Operation not
    // permitted"); a copy has none. It keeps its name, which kwin looks for.
    const std::string copy = runtimeDirectory() + "/bin/kwin_wayland";
    std::error_code failed;
    std::filesystem::create_directories(runtimeDirectory() + "/bin", failed);
    if (!failed)
        std::filesystem::copy_file(kwinPath, copy, failed);
    if (failed)
        throw CompositorUnavailable("cannot copy " + std::string(kwinPath) + ": " + failed.message());
    // A home of its own: no configuration of the user's.
    const std::string home = runtimeDirectory() + "/home";
    std::filesystem::create_directories(home, failed);
    _bus = std::make_unique<SessionBus>(runtimeDirectory());
    std::vector<std::string> argv = {copy, "--virtual", "--socket", "wl-test", "--width", std::to_string(width),
                                     "--height", std::to_string(height), "--no-lockscreen"};
    if (scalePercent != 100)
        argv.insert(argv.end(), {"--scale", decimal(scalePercent)});
    // Without the permission check, kwin offers fake input to any client.
    start({argv,
           {{"XDG_RUNTIME_DIR", runtimeDirectory()}, {"DBUS_SESSION_BUS_ADDRESS", _bus->address()}, {"HOME", home},
            {"KWIN_WAYLAND_NO_PERMISSION_CHECKS", "1"}},
           {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}},
          "wl-test", "kwin_wayland (virtual)");

    // Whether kwin offers fake input; it is bound for the first key.
    _input = connectClient();
    KwinGlobals globals;
    if (_input) {
        _registry = wl_display_get_registry(_input);
        wl_registry_add_listener(_registry, &registryListener, &globals);
        roundtrip(_input, deadline(5s));
        _fakeInputName = globals.fakeInput;
    }
    // kwin keeps an output's scale in an output configuration of its own,
    // which it makes on first sight of the output: 5.27 takes the backend's
    // scale, 6 one of its choosing (1 for the virtual output, which has no
    // physical size, --scale then making only its mode larger). So the scale
    // is set as KDE's display settings do, through its output management.
    if (scalePercent != 100) {
        const std::string failure = setScale(globals.outputManagement, globals.outputDevice, scalePercent);
        if (!failure.empty()) {
            if (_registry)
                wl_registry_destroy(_registry);
            if (_input)
                wl_display_disconnect(_input);
            stop();
            throw std::runtime_error("kwin_wayland did not take the output scale " + decimal(scalePercent) + ": " +
                                     failure);
        }
    }
    if (_registry)
        wl_registry_set_user_data(_registry, nullptr);
}

std::string KwinVirtual::setScale(std::uint32_t managementName, std::uint32_t deviceName, int scalePercent)
{
    if (!managementName || !deviceName)
        return "it offers no kde_output_management_v2 and kde_output_device_v2";
    auto* management = static_cast<kde_output_management_v2*>(
        wl_registry_bind(_registry, managementName, &kde_output_management_v2_interface, 1));
    auto* device =
        static_cast<kde_output_device_v2*>(wl_registry_bind(_registry, deviceName, &kde_output_device_v2_interface, 1));
    std::vector<wl_proxy*> modes;
    wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(device), keepNewObjects, &modes, nullptr);
    kde_output_configuration_v2* configuration = kde_output_management_v2_create_configuration(management);
    std::optional<bool> applied;
    kde_output_configuration_v2_add_listener(configuration, &configurationListener, &applied);
    kde_output_configuration_v2_scale(configuration, device, wl_fixed_from_double(scalePercent / 100.0));
    kde_output_configuration_v2_apply(configuration);
    const auto until = Clock::now() + deadline(10s);
    while (!applied && Clock::now() < until && roundtrip(_input, deadline(1s))) {
    }
    // Every event read is dispatched before the device and its modes go: a
    // mode in an event still queued for the device would never be destroyed.
    wl_display_dispatch_pending(_input);
    kde_output_configuration_v2_destroy(configuration);
    for (wl_proxy* mode : modes)
        wl_proxy_destroy(mode);
    kde_output_device_v2_destroy(device);
    kde_output_management_v2_destroy(management);
    roundtrip(_input, deadline(1s));
    if (!applied)
        return "no answer to its configuration";
    return *applied ? "" : "it refused the configuration";
}

KwinVirtual::~KwinVirtual()
{
    if (_fakeInput)
        org_kde_kwin_fake_input_destroy(_fakeInput);
    if (_registry)
        wl_registry_destroy(_registry);
    if (_input)
        wl_display_disconnect(_input);
    stop();
}

bool KwinVirtual::runScript(const std::string& script)
{
    std::string failure;
    sd_bus* bus = _bus->connection(failure);
    if (!bus)
        return false;
    const std::string name = "swapmeter-test-" + std::to_string(++_scripts);
    const std::string path = runtimeDirectory() + "/" + name + ".js";
    // kwin runs a script some time after start() returns: its last line says when.
    const std::string done = name + " done";
    std::ofstream(path) << script << "print(\"" << done << "\");\n";
    // KWin takes its name on the bus a little after it serves Wayland clients.
    bool loaded = false;
    const auto until = Clock::now() + deadline(10s);
    while (!loaded && Clock::now() < until) {
        sd_bus_message* reply = nullptr;
        loaded = sd_bus_call_method(bus, service, "/Scripting", scripting, "loadScript", nullptr, &reply, "ss",
                                    path.c_str(), name.c_str()) >= 0;
        sd_bus_message_unref(reply);
        if (!loaded)
            std::this_thread::sleep_for(50ms);
    }
    // start() runs the scripts loaded and not yet run.
    bool ran = loaded && sd_bus_call_method(bus, service, "/Scripting", scripting, "start", nullptr, nullptr, "") >= 0;
    ran = ran && process().waitForStderr("js: " + done + "\n", deadline(10s));
    if (loaded)
        sd_bus_call_method(bus, service, "/Scripting", scripting, "unloadScript", nullptr, nullptr, "s", name.c_str());
    return ran;
}

bool KwinVirtual::closeWindow()
{
    return runScript(onTheWindow("closeWindow()"));
}

bool KwinVirtual::minimizeWindow()
{
    return runScript(onTheWindow("minimized = true"));
}

bool KwinVirtual::canType() const
{
    return _fakeInputName != 0;
}

bool KwinVirtual::tapKey(unsigned int code)
{
    if (!_fakeInputName)
        return false;
    // The device kwin makes for the new fake input joins the seat while the
    // program runs, as a tablet or a remote control would: its keyboard stays.
    if (!_fakeInput) {
        _fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(_registry, _fakeInputName, &org_kde_kwin_fake_input_interface, fakeInputVersion));
        org_kde_kwin_fake_input_authenticate(_fakeInput, "swapmeter tests", "keys for the program under test");
    }
    org_kde_kwin_fake_input_keyboard_key(_fakeInput, code, WL_KEYBOARD_KEY_STATE_PRESSED);
    org_kde_kwin_fake_input_keyboard_key(_fakeInput, code, WL_KEYBOARD_KEY_STATE_RELEASED);
    return roundtrip(_input, deadline(5s));
}

} // namespace testsupport
