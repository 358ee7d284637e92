#include "X11WindowManager.h"

#include "SessionBus.h"
#include "XProperties.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

struct Recipe {
    std::vector<std::string> command;
    std::string packages; // what Debian installs it with
    // Writes what it needs into its home before it starts.
    void (*prepare)(const std::string& home) = nullptr;
    // gnome-shell will not start without a system bus to talk to.
    bool needsSystemBus = false;
    std::vector<std::pair<std::string, std::string>> env = {};
    // What it prints once it has started, where managing windows comes before that.
    std::string startedLine = {};
    // Keys a user presses once it has started, before starting a program.
    std::vector<unsigned long> keysOnceStarted = {};
    // A window it opens of its own a moment after it has started, which takes
    // the keyboard and which a user closes with Return.
    std::string dialog = {};
    // Whether it names itself on the root (_NET_SUPPORTING_WM_CHECK), as every
    // manager that reads EWMH does; twm does not.
    bool announces = true;
};

// i3's own configuration without its exec lines, which would start its
// configuration wizard and a desktop's applets.
void prepareI3(const std::string& home)
{
    std::ifstream stock("/etc/i3/config");
    std::ofstream config(home + "/i3-config");
    for (std::string line; std::getline(stock, line);)
        if (line.rfind("exec", 0) != 0)
            config << line << "\n";
}

// fluxbox's default style sets its wallpaper with a helper that, finding no
// program to set it with, opens a message window of its own.
void prepareFluxbox(const std::string& home)
{
    mkdir((home + "/.fluxbox").c_str(), 0700);
    std::ofstream(home + "/.fluxbox/overlay") << "background: none\n";
}

// Without a display manager gnome-shell says, in a banner over everything,
// that it cannot lock the screen; its banners are turned off through GLib's
// settings file, read in place of dconf's database.
void prepareGnomeShell(const std::string& home)
{
    mkdir((home + "/.config").c_str(), 0700);
    mkdir((home + "/.config/glib-2.0").c_str(), 0700);
    mkdir((home + "/.config/glib-2.0/settings").c_str(), 0700);
    std::ofstream(home + "/.config/glib-2.0/settings/keyfile") << "[org/gnome/desktop/notifications]\n"
                                                                 "show-banners=false\n";
}

// herbstluftwm's stock autostart takes the X screen for one monitor; its
// users uncomment the line there that gives each monitor its own tags, and
// have it detect them again when they change (else it keeps those it was
// told at start, whatever the server's become).
void prepareHerbstluftwm(const std::string& home)
{
    mkdir((home + "/.config").c_str(), 0700);
    mkdir((home + "/.config/herbstluftwm").c_str(), 0700);
    const std::string path = home + "/.config/herbstluftwm/autostart";
    std::ifstream stock("/etc/xdg/herbstluftwm/autostart");
    std::ofstream autostart(path);
    for (std::string line; std::getline(stock, line);)
        autostart << (line == "# hc detect_monitors" ? "hc detect_monitors\nhc set auto_detect_monitors on" : line)
                  << "\n";
    chmod(path.c_str(), 0700);
}

const std::map<std::string, Recipe>& recipes()
{
    static const std::map<std::string, Recipe> table = {
        {"openbox", {{"/usr/bin/openbox", "--sm-disable"}, "openbox"}},
        // HACK: xfwm4's compositor, on this Xorg with the dummy driver, does not
        // repaint what lies on a monitor other than the one at the screen's
        // origin (a fullscreen glxgears there shows black, a plain Xlib window
        // stands still): it runs without it.
        {"xfwm4", {{"/usr/bin/xfwm4", "--compositor=off"}, "xfwm4"}},
        {"fluxbox", {{"/usr/bin/fluxbox"}, "fluxbox", prepareFluxbox}},
        {"icewm", {{"/usr/bin/icewm-session"}, "icewm"}},
        {"i3", {{"/usr/bin/i3", "-c", "HOME/i3-config"}, "i3-wm i3status", prepareI3}},
        {"awesome", {{"/usr/bin/awesome"}, "awesome"}},
        {"marco", {{"/usr/bin/marco"}, "marco mate-settings-daemon-common"}},
        {"metacity", {{"/usr/bin/metacity"}, "metacity"}},
        {"kwin_x11", {{"/usr/bin/kwin_x11"}, "kwin-x11"}},
        {"mutter", {{"/usr/bin/mutter", "--x11"}, "mutter"}},
        {"gnome-shell",
         // It manages windows during its startup animation, logs this at its
         // end, and shows its overview then (GNOME Shell 48), where a new
         // window is one of the overview's; Escape leaves it.
         {{"/usr/bin/gnome-shell", "--x11"},
          "gnome-shell",
          prepareGnomeShell,
          true,
          {{"GSETTINGS_BACKEND", "keyfile"}},
          "GNOME Shell started at",
          {XK_Escape}}},
        {"dwm", {{"/usr/bin/dwm"}, "dwm"}},
        {"pekwm", {{"/usr/bin/pekwm"}, "pekwm"}},
        // compiz alone loads no plugin: its users start it with the settings
        // plugin, which loads the ones its configuration names.
        {"compiz", {{"/usr/bin/compiz", "--replace", "ccp"}, "compiz"}},
        {"herbstluftwm", {{"/usr/bin/herbstluftwm"}, "herbstluftwm", prepareHerbstluftwm}},
        // Its stock configuration: its EWMH hooks need a compiler (GHC) to be added.
        {"xmonad", {{"/usr/bin/xmonad"}, "xmonad", nullptr, false, {}, {}, {}, {}, false}},
        {"blackbox", {{"/usr/bin/blackbox"}, "blackbox"}},
        {"ctwm", {{"/usr/bin/ctwm"}, "ctwm"}},
        {"twm", {{"/usr/bin/twm"}, "twm", nullptr, false, {}, {}, {}, {}, false}},
        // The standard profile, not the first start's wizard. Some 5 s after
        // it starts, it says that no acpid runs here.
        {"enlightenment",
         {{"/usr/bin/enlightenment_start"},
          "enlightenment",
          nullptr,
          false,
          {{"E_CONF_PROFILE", "standard"}},
          {},
          {},
          "ACPI Error"}},
        {"fvwm3", {{"/usr/bin/fvwm3"}, "fvwm3"}},
        {"jwm", {{"/usr/bin/jwm"}, "jwm"}},
        {"bspwm", {{"/usr/bin/bspwm"}, "bspwm"}},
        {"spectrwm", {{"/usr/bin/spectrwm"}, "spectrwm"}},
        {"wmaker", {{"/usr/bin/wmaker"}, "wmaker"}},
        {"sawfish", {{"/usr/bin/sawfish"}, "sawfish"}},
        // It exits at once without cinnamon-settings-daemon's schemas.
        {"muffin", {{"/usr/bin/muffin", "--x11"}, "muffin cinnamon-settings-daemon"}},
        {"budgie-wm", {{"/usr/bin/budgie-wm", "--x11", "--replace"}, "budgie-core"}},
    };
    return table;
}

const Recipe& recipe(const std::string& name)
{
    const auto found = recipes().find(name);
    if (found == recipes().end())
        throw std::invalid_argument("no window manager named " + name);
    return found->second;
}

bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

constexpr const char* dbusRunSession = "/usr/bin/dbus-run-session";

std::string freshHome(const std::string& name)
{
    static int counter = 0;
    const std::string home =
        scratchDirectory() + "/wm-" + name + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    mkdir(home.c_str(), 0700);
    mkdir((home + "/run").c_str(), 0700);
    return home;
}

} // namespace

const std::vector<std::string>& X11WindowManager::names()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> names;
        for (const auto& [name, recipe] : recipes())
            names.push_back(name);
        return names;
    }();
    return list;
}

std::string X11WindowManager::unavailableReason(const std::string& name)
{
    const Recipe& r = recipe(name);
    if (!exists(r.command.front()))
        return name + " is not installed (package " + r.packages + ")";
    if (!exists(dbusRunSession))
        return "dbus-run-session is not installed (package dbus-daemon)";
    return {};
}

X11WindowManager::X11WindowManager(const std::string& name, const std::string& displayName)
    : _home(freshHome(name))
    , _startedLine(recipe(name).startedLine)
    , _keysOnceStarted(recipe(name).keysOnceStarted)
    , _dialog(recipe(name).dialog)
    , _announces(recipe(name).announces)
{
    const Recipe& r = recipe(name);
    if (r.prepare)
        r.prepare(_home);
    std::vector<std::pair<std::string, std::string>> env = {
        {"DISPLAY", displayName},
        {"HOME", _home},
        {"XDG_CONFIG_HOME", _home + "/.config"},
        {"XDG_CACHE_HOME", _home + "/.cache"},
        {"XDG_DATA_HOME", _home + "/.local/share"},
        {"XDG_RUNTIME_DIR", _home + "/run"},
    };
    env.insert(env.end(), r.env.begin(), r.env.end());
    if (r.needsSystemBus) {
        _systemBus = std::make_unique<SessionBus>(_home);
        env.emplace_back("DBUS_SYSTEM_BUS_ADDRESS", _systemBus->address());
    }
    std::vector<std::string> argv = {dbusRunSession, "--"};
    for (std::string word : r.command) {
        if (word.rfind("HOME/", 0) == 0)
            word = _home + word.substr(4);
        argv.push_back(word);
    }
    _process = std::make_unique<Process>(
        ProcessOptions{argv, env, {"DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER", "XDG_SESSION_TYPE"}});
}

X11WindowManager::~X11WindowManager() = default;

std::string X11WindowManager::logTail() const
{
    std::istringstream text(_process->stderrText() + _process->stdoutText());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    std::string tail;
    for (std::size_t i = lines.size() > 12 ? lines.size() - 12 : 0; i < lines.size(); ++i)
        tail += lines[i] + "\n";
    return tail;
}

bool X11WindowManager::waitFor(Display* display, std::chrono::steady_clock::time_point deadline,
                               const std::function<bool()>& done)
{
    const Atom poke = XInternAtom(display, "_SWAPMETER_TEST_POKE", False);
    while (!done()) {
        if (!_process->running() || std::chrono::steady_clock::now() >= deadline)
            return false;
        const long value = 0;
        XChangeProperty(display, DefaultRootWindow(display), poke, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool X11WindowManager::waitUntilRunning(Display* display, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const Window root = DefaultRootWindow(display);
    const auto announced = [&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, root, &attributes) &&
               (attributes.all_event_masks & SubstructureRedirectMask) &&
               (!_announces || readLongProperty(display, root, "_NET_SUPPORTING_WM_CHECK").has_value());
    };
    if (!waitFor(display, deadline, announced))
        return false;
    const Window probe = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    // Placed by the user, as far as the manager knows: twm would wait for a
    // click to place it otherwise.
    XSizeHints placed{};
    placed.flags = USPosition | USSize;
    placed.width = placed.height = 10;
    XSetWMNormalHints(display, probe, &placed);
    XMapWindow(display, probe);
    const bool managed = waitUntilManaged(display, probe, deadline - std::chrono::steady_clock::now());
    XDestroyWindow(display, probe);
    XSync(display, False);
    return managed && (_startedLine.empty() || waitFor(display, deadline, [&] {
                           return _process->stderrText().find(_startedLine) != std::string::npos;
                       }));
}

bool X11WindowManager::waitUntilManaged(Display* display, Window window, std::chrono::nanoseconds timeout)
{
    return waitFor(display, std::chrono::steady_clock::now() +
                                std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout),
                   [&] { return readLongProperty(display, window, "WM_STATE").has_value(); });
}

} // namespace testsupport
