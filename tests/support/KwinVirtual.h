// KDE's kwin_wayland (5.27 and 6) on its virtual backend: one output of a
// chosen size and scale (1.5 makes a fractional one, with wp_fractional_scale), on a
// private D-Bus session bus where KWin scripts reach its windows (closing,
// minimizing), and keys through kwin's own fake-input protocol, which it
// offers a test client when told not to check permissions; the fake-input
// device joins kwin's seat at the first key, while the program runs. The binary is run
// from a copy: Debian's carries a file capability this sandbox cannot grant,
// and kwin wants its own name.
#pragma once

#include "SessionBus.h"
#include "WaylandCompositor.h"

#include <cstdint>
#include <memory>
#include <string>

struct org_kde_kwin_fake_input;
struct wl_registry;

namespace testsupport {

class KwinVirtual : public WaylandCompositor {
public:
    // Throws CompositorUnavailable when kwin cannot start here.
    KwinVirtual(int width, int height, int scalePercent = 100);
    ~KwinVirtual() override;

    // Runs `script` (KWin's JavaScript) once; true when kwin took it.
    bool runScript(const std::string& script);
    // Sends the program's window (app id swapmeter) xdg_toplevel.close, as
    // its close button or task bar would.
    bool closeWindow();
    bool minimizeWindow();
    // Whether kwin offered the test fake input.
    bool canType() const;
    // Press and release of the evdev key `code`, through fake input, to the
    // focused window; false without fake input, or when kwin does not answer.
    bool tapKey(unsigned int code);

private:
    // The scale of the output that `deviceName` announces, through the output
    // management global `managementName`; what went wrong, or empty.
    std::string setScale(std::uint32_t managementName, std::uint32_t deviceName, int scalePercent);

    std::unique_ptr<SessionBus> _bus;
    wl_display* _input = nullptr;
    wl_registry* _registry = nullptr;
    std::uint32_t _fakeInputName = 0; // its global's; 0: not offered
    org_kde_kwin_fake_input* _fakeInput = nullptr;
    int _scripts = 0;
};

} // namespace testsupport
