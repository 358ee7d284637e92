// A private Wayland compositor for a test (weston, sway or mutter, in the
// classes built on this one): its runtime directory and socket, what a client
// needs to reach it, and the wait until it serves clients. A compositor that
// cannot start here throws CompositorUnavailable, which tests turn into a skip.
#pragma once

#include "Process.h"
#include "RuntimeDirectory.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct wl_display;

namespace testsupport {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Why a compositor cannot run here: not installed, or it would not start.
class CompositorUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WaylandCompositor {
public:
    virtual ~WaylandCompositor();
    WaylandCompositor(const WaylandCompositor&) = delete;
    WaylandCompositor& operator=(const WaylandCompositor&) = delete;

    const std::string& socketName() const { return _socketName; }
    const std::string& runtimeDirectory() const { return _runtime.path(); }
    // XDG_RUNTIME_DIR and WAYLAND_DISPLAY for a client of this compositor.
    Environment clientEnvironment() const;
    Process& process() { return *_process; }
    // Ends it at once, as a crash would: its clients lose their connection.
    void kill();
    // Nothing while it runs, or once the test has ended it; else that it
    // died, how, and the last lines of its log: what a failing test says so
    // that a compositor's death is not read as the program's fault.
    std::optional<std::string> unexpectedEnd();
    // Its name in messages, e.g. "sway (headless)".
    const std::string& name() const { return _name; }
    // The interfaces it offers a client that connects now; empty if it does not answer in time.
    std::vector<std::string> globals(std::chrono::milliseconds timeout) const;
    // The key repeat its seat's keyboard announces (wl_keyboard.repeat_info):
    // repeats a second and milliseconds before the first; nothing if it has no
    // keyboard or does not say in time.
    struct KeyRepeat {
        int rate;
        int delayMs;
    };
    std::optional<KeyRepeat> keyRepeat(std::chrono::milliseconds timeout) const;

protected:
    // The runtime directory is handed to `owner` for a compositor that runs as another user.
    explicit WaylandCompositor(uid_t owner = static_cast<uid_t>(-1), gid_t group = static_cast<gid_t>(-1));
    // For a compositor that refuses to run as root (sway, cage): under root
    // it runs as nobody, who owns its runtime directory.
    struct NobodyUnderRoot {};
    explicit WaylandCompositor(NobodyUnderRoot);
    static bool underRoot();
    static constexpr uid_t nobody = 65534;
    static constexpr gid_t nogroup = 65534;
    // `argv` run as nobody through setpriv under root; as it is otherwise.
    static std::vector<std::string> asNobodyUnderRoot(std::vector<std::string> argv);
    // The first of `programs` that is missing, setpriv among them under root (see missingProgram).
    static std::string missingProgramAsNobody(std::vector<std::pair<std::string, std::string>> programs);
    // Starts it and waits until its socket, `socketName` or else the first
    // wayland-N it makes, offers a client xdg_wm_base; throws
    // CompositorUnavailable with what it printed if it does not in time.
    void start(const ProcessOptions& options, const std::string& socketName, const std::string& name);
    // Asks it to end (SIGTERM) and waits; then kills it.
    void stop();
    // A new client connection to its socket; nothing if it does not take one.
    wl_display* connectClient() const;
    // wl_display_roundtrip, given up after `timeout`; false then or on an error.
    static bool roundtrip(wl_display* display, std::chrono::milliseconds timeout);

private:
    std::string findSocket() const;

    RuntimeDirectory _runtime;
    std::unique_ptr<Process> _process;
    std::string _socketName;
    std::string _name;
    bool _endedByTest = false;
};

// The last `count` lines of `text`.
std::string lastLines(const std::string& text, std::size_t count);

// weston's option for a configuration of its own, written in `folder`: the
// defaults, but for a desktop without its panel and its fade at start.
std::string westonConfig(const std::string& folder);

// The first of `programs` (path, Debian package) that is not installed, said
// as a reason to skip; empty when all are.
std::string missingProgram(const std::vector<std::pair<std::string, std::string>>& programs);

} // namespace testsupport
