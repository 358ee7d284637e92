/*
 * Starts a compositor as a child process, finds out as a client would whether it is ready, and
 * ends it. start() repeats globals() until xdg_wm_base is offered and leaves behind the socket
 * name that connectClient() and clientEnvironment() rely on. globals() and keyRepeat() each open a
 * connection of their own and wait through roundtripUntil(), so a compositor that hangs costs them
 * no more than their timeout. kill() and stop() set _endedByTest, by which unexpectedEnd() tells
 * an end the test asked for from any other.
 */
#include "WaylandCompositor.h"

#include "TestTime.h"

#include <wayland-client.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the registry offers: every interface, and where its seat is.
struct Globals {
    std::vector<std::string> names;
    // The registry's number for the seat, needed to bind it, not its text name; 0 means none was
    // announced.
    uint32_t seatName = 0, seatVersion = 0;
};

void addGlobal(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version)
{
    auto* globals = static_cast<Globals*>(data);
    globals->names.push_back(interface);
    // With several seats the first one announced is kept.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seatName == 0) {
        globals->seatName = name;
        globals->seatVersion = version;
    }
}
// Handlers that do nothing are still needed: libwayland aborts when an event arrives for a null
// listener entry.
void removeGlobal(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener{addGlobal, removeGlobal};

// A seat's keyboard, taken only to hear its repeat_info.
struct SeatProbe {
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    std::optional<WaylandCompositor::KeyRepeat> repeat;
};

void keymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t)
{
    // The descriptor is ours once the event is delivered, and would leak if left open.
    close(fd);
}
void enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void repeatInfo(void* data, wl_keyboard*, int32_t rate, int32_t delay)
{
    static_cast<SeatProbe*>(data)->repeat = WaylandCompositor::KeyRepeat{rate, delay};
}
const wl_keyboard_listener keyboardListener{keymap, enter, leave, key, modifiers, repeatInfo};

void capabilities(void* data, wl_seat* seat, uint32_t capabilities)
{
    auto* probe = static_cast<SeatProbe*>(data);
    // Capabilities may be announced again when devices change; the keyboard already taken is kept.
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !probe->keyboard) {
        probe->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(probe->keyboard, &keyboardListener, probe);
    }
}
void seatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener{capabilities, seatName};

void syncDone(void* data, wl_callback*, uint32_t)
{
    *static_cast<bool*>(data) = true;
}
const wl_callback_listener syncListener{syncDone};

// A roundtrip that gives up at the deadline, as wl_display_roundtrip does not.
bool roundtripUntil(wl_display* display, Clock::time_point deadline)
{
    // The callback writes to this local through a pointer, so the callback is destroyed on every
    // way out, a missed deadline included.
    bool done = false;
    wl_callback* callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &syncListener, &done);
    while (!done) {
        // Fails while events are queued but not dispatched. They are dispatched first, which may
        // already set `done`, and then the loop tries again. Once it succeeds, it has to be
        // followed by a read or a cancel.
        if (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0)
                break;
            continue;
        }
        // Sends the sync request; without this, poll() could wait for the answer to a request
        // still in the buffer.
        wl_display_flush(display);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{wl_display_get_fd(display), POLLIN, 0};
        // Whole milliseconds: with less than one left, the count is 0 and the wait ends. An error
        // from poll() ends it as well.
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

// Under root the runtime directory is given to nobody, the user the compositor will run as;
// otherwise -1, the default of RuntimeDirectory, leaves it ours.
WaylandCompositor::WaylandCompositor(NobodyUnderRoot)
    : WaylandCompositor(underRoot() ? nobody : static_cast<uid_t>(-1), underRoot() ? nogroup : static_cast<gid_t>(-1))
{
}

bool WaylandCompositor::underRoot()
{
    return geteuid() == 0;
}

namespace {
constexpr const char* setprivPath = "/usr/bin/setpriv";
} // namespace

std::vector<std::string> WaylandCompositor::asNobodyUnderRoot(std::vector<std::string> argv)
{
    // {"sway", "-c", "file"} becomes setpriv with its options followed by those three. setpriv
    // then executes the program in its own place, so the pid that Process holds is the
    // compositor's.
    if (underRoot())
        argv.insert(argv.begin(), {setprivPath, "--reuid=" + std::to_string(nobody),
                                   "--regid=" + std::to_string(nogroup), "--clear-groups"});
    return argv;
}

std::string WaylandCompositor::missingProgramAsNobody(std::vector<std::pair<std::string, std::string>> programs)
{
    // setpriv is needed only when asNobodyUnderRoot() will put it in front, so only then can its
    // absence count.
    if (underRoot())
        programs.emplace_back(setprivPath, "util-linux");
    return missingProgram(programs);
}

bool WaylandCompositor::roundtrip(wl_display* display, std::chrono::milliseconds timeout)
{
    return roundtripUntil(display, Clock::now() + timeout);
}

WaylandCompositor::~WaylandCompositor()
{
    stop();
}

Environment WaylandCompositor::clientEnvironment() const
{
    // The socket name is relative and clients look it up under XDG_RUNTIME_DIR, so the two belong
    // together.
    return {{"XDG_RUNTIME_DIR", runtimeDirectory()}, {"WAYLAND_DISPLAY", _socketName}};
}

void WaylandCompositor::kill()
{
    // Needs a process that start() has made; stop() checks for one before it calls this.
    _endedByTest = true;
    _process->signal(SIGKILL);
    _process->waitFor(deadline(5s));
}

std::optional<std::string> WaylandCompositor::unexpectedEnd()
{
    if (!_process || _endedByTest || _process->running())
        return std::nullopt;
    // running() has just reaped the child, so this returns the stored status without waiting.
    const std::optional<ExitStatus> status = _process->waitFor(std::chrono::milliseconds(0));
    std::string how = "ended";
    if (status && status->exitCode)
        how = "exited with status " + std::to_string(*status->exitCode);
    else if (status && status->signal)
        how = std::string("was killed by signal ") + strsignal(*status->signal);
    return _name + ", which the test started, " + how +
           " during the test; what failed above may follow from that. The last lines of its log:\n" +
           lastLines(_process->stderrText() + _process->stdoutText(), 15);
}

void WaylandCompositor::stop()
{
    if (!_process)
        return;
    _endedByTest = true;
    // SIGTERM first gives the compositor time to clean up. Calling stop() again does no harm: an
    // ended child gets no signal, and waitFor() returns at once.
    _process->signal(SIGTERM);
    if (!_process->waitFor(deadline(5s)))
        kill();
}

wl_display* WaylandCompositor::connectClient() const
{
    // Connects by hand because wl_display_connect() would go by the test's own XDG_RUNTIME_DIR and
    // WAYLAND_SOCKET, not this compositor's directory.
    const std::string path = runtimeDirectory() + "/" + _socketName;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // `>=` keeps room for the terminating zero: where sun_path has 108 bytes, a path of 107
    // characters still fits.
    if (_socketName.empty() || path.size() >= sizeof address.sun_path)
        return nullptr;
    std::strcpy(address.sun_path, path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    wl_display* display = nullptr;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        display = wl_display_connect_to_fd(fd); // owns fd from here
    if (!display)
        close(fd);
    return display;
}

std::vector<std::string> WaylandCompositor::globals(std::chrono::milliseconds timeout) const
{
    std::vector<std::string> interfaces;
    wl_display* display = connectClient();
    if (!display)
        return interfaces;
    Globals offered;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &offered);
    // The compositor answers requests in order, so every global has been announced when the sync
    // is done. On a timeout the partial list is dropped, and the caller gets an empty one, as when
    // it cannot connect.
    if (roundtripUntil(display, Clock::now() + timeout))
        interfaces = offered.names;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return interfaces;
}

std::optional<WaylandCompositor::KeyRepeat> WaylandCompositor::keyRepeat(std::chrono::milliseconds timeout) const
{
    wl_display* display = connectClient();
    if (!display)
        return std::nullopt;
    const auto until = Clock::now() + timeout;
    Globals offered;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &offered);
    SeatProbe probe;
    // repeat_info exists from version 4 on, and a keyboard takes its version from its seat.
    // Binding exactly 4 also keeps out events of later versions.
    if (roundtripUntil(display, until) && offered.seatName != 0 && offered.seatVersion >= 4) {
        probe.seat = static_cast<wl_seat*>(wl_registry_bind(registry, offered.seatName, &wl_seat_interface, 4));
        wl_seat_add_listener(probe.seat, &seatListener, &probe);
        // The first roundtrip brings the capabilities, whose handler asks for the keyboard; a
        // later one brings that keyboard's repeat_info. All of them share one deadline.
        while (!probe.repeat && roundtripUntil(display, until))
            if (!probe.keyboard)
                std::this_thread::sleep_for(10ms); // a keyboard may come later
    }
    if (probe.keyboard)
        wl_keyboard_destroy(probe.keyboard);
    if (probe.seat)
        wl_seat_destroy(probe.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return probe.repeat;
}

std::string WaylandCompositor::findSocket() const
{
    std::string found;
    if (DIR* directory = opendir(runtimeDirectory().c_str())) {
        while (const dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            // The dot rules out lock files such as wayland-0.lock. readdir() has no fixed order,
            // so the name that sorts first is taken: wayland-0 before wayland-1.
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
    _name = name;
    const auto until = Clock::now() + deadline(20s);
    bool serving = false;
    while (!serving && _process->running() && Clock::now() < until) {
        // Looked up anew each turn, as the socket may not exist yet. While the name is empty,
        // connectClient() returns null and globals() an empty list, so the loop goes on.
        if (socketName.empty())
            _socketName = findSocket();
        const std::vector<std::string> offered = globals(deadline(2s));
        // A socket that accepts connections is not enough: clients need xdg-shell to open a
        // window.
        serving = std::find(offered.begin(), offered.end(), "xdg_wm_base") != offered.end();
        if (!serving)
            std::this_thread::sleep_for(20ms);
    }
    if (serving)
        return;
    // Read before stop(), so that the message ends with what led to the failure and not with the
    // shutdown's output.
    const std::string log = _process->stderrText() + _process->stdoutText();
    stop();
    throw CompositorUnavailable(name + " did not start serving Wayland clients with xdg-shell: " +
                                log.substr(log.size() > 2000 ? log.size() - 2000 : 0));
}

std::string lastLines(const std::string& text, std::size_t count)
{
    std::size_t from = text.size();
    // A last line without its newline counts as one.
    if (from > 0 && text[from - 1] == '\n')
        --from;
    // Walks back to just after the newline that precedes the wanted lines. For "a\nb\nc\n" and 2,
    // `from` starts at 5, passes the newline before c, and stops at 2 after the one before b,
    // giving "b\nc\n". With fewer lines than asked for, it reaches 0 and returns the whole text.
    for (std::size_t lines = 0; from > 0 && lines < count; --from)
        if (text[from - 1] == '\n' && ++lines == count)
            break;
    return text.substr(from);
}

std::string missingProgram(const std::vector<std::pair<std::string, std::string>>& programs)
{
    // Reports only the first program that cannot be executed; an empty result means that all can.
    for (const auto& [path, package] : programs)
        if (access(path.c_str(), X_OK) != 0)
            return path + " is not installed (Debian package " + package + ")";
    return {};
}

} // namespace testsupport

namespace testsupport {

std::string westonConfig(const std::string& folder)
{
    // Its desktop shell's panel at the output's top is no part of any test:
    // weston 10 covers it with a fullscreen window, weston 14 puts the window
    // below it and pushes the window's bottom off the output (weston-simple-egl
    // -f as well). Nor is the fade from black it starts with, which weston 14,
    // quicker to serve clients, still shows in the program's first frames.
    // The file holds nothing else, and weston reads no other.
    const std::string path = folder + "/weston.ini";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned. The folder has to exist already.
    std::ofstream(path) << "[shell]\npanel-position=none\nstartup-animation=none\n";
    return "--config=" + path;
}

} // namespace testsupport
