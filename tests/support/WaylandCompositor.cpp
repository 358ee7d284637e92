#include "WaylandCompositor.h"

#include "TestTime.h"

#include <wayland-client.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void addGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t)
{
    static_cast<std::vector<std::string>*>(data)->push_back(interface);
}
void removeGlobal(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener{addGlobal, removeGlobal};

void syncDone(void* data, wl_callback*, uint32_t)
{
    *static_cast<bool*>(data) = true;
}
const wl_callback_listener syncListener{syncDone};

// A roundtrip that gives up at the deadline, as wl_display_roundtrip does not.
bool roundtrip(wl_display* display, Clock::time_point deadline)
{
    bool done = false;
    wl_callback* callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &syncListener, &done);
    while (!done) {
        if (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0)
                break;
            continue;
        }
        wl_display_flush(display);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{wl_display_get_fd(display), POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            wl_display_cancel_read(display);
            break;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            break;
    }
    wl_callback_destroy(callback);
    return done;
}

} // namespace

WaylandCompositor::WaylandCompositor(uid_t owner, gid_t group) : _runtime(owner, group) {}

WaylandCompositor::~WaylandCompositor()
{
    stop();
}

Environment WaylandCompositor::clientEnvironment() const
{
    return {{"XDG_RUNTIME_DIR", runtimeDirectory()}, {"WAYLAND_DISPLAY", _socketName}};
}

void WaylandCompositor::kill()
{
    _process->signal(SIGKILL);
    _process->waitFor(deadline(5s));
}

void WaylandCompositor::stop()
{
    if (!_process)
        return;
    _process->signal(SIGTERM);
    if (!_process->waitFor(deadline(5s)))
        kill();
}

std::vector<std::string> WaylandCompositor::globals(std::chrono::milliseconds timeout) const
{
    std::vector<std::string> interfaces;
    const std::string path = runtimeDirectory() + "/" + _socketName;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (_socketName.empty() || path.size() >= sizeof address.sun_path)
        return interfaces;
    std::strcpy(address.sun_path, path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return interfaces;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return interfaces;
    }
    wl_display* display = wl_display_connect_to_fd(fd); // owns fd from here
    if (!display) {
        close(fd);
        return interfaces;
    }
    std::vector<std::string> offered;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &offered);
    if (roundtrip(display, Clock::now() + timeout))
        interfaces = offered;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return interfaces;
}

std::string WaylandCompositor::findSocket() const
{
    std::string found;
    if (DIR* directory = opendir(runtimeDirectory().c_str())) {
        while (const dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos && (found.empty() || name < found))
                found = name;
        }
        closedir(directory);
    }
    return found;
}

void WaylandCompositor::start(const ProcessOptions& options, const std::string& socketName, const std::string& name)
{
    _process = std::make_unique<Process>(options);
    _socketName = socketName;
    const auto until = Clock::now() + deadline(20s);
    bool serving = false;
    while (!serving && _process->running() && Clock::now() < until) {
        if (socketName.empty())
            _socketName = findSocket();
        const std::vector<std::string> offered = globals(deadline(2s));
        serving = std::find(offered.begin(), offered.end(), "xdg_wm_base") != offered.end();
        if (!serving)
            std::this_thread::sleep_for(20ms);
    }
    if (serving)
        return;
    const std::string log = _process->stderrText() + _process->stdoutText();
    stop();
    throw CompositorUnavailable(name + " did not start serving Wayland clients with xdg-shell: " +
                                log.substr(log.size() > 2000 ? log.size() - 2000 : 0));
}

std::string missingProgram(const std::vector<std::pair<std::string, std::string>>& programs)
{
    for (const auto& [path, package] : programs)
        if (access(path.c_str(), X_OK) != 0)
            return path + " is not installed (Debian package " + package + ")";
    return {};
}

} // namespace testsupport
