// mutter 43 headless: a virtual monitor of a chosen size at 60 Hz, paced by
// mutter's own frame clock, on a private D-Bus session bus; keys come through
// its remote-desktop interface, in a session this object holds open (mutter
// ends a session whose creator leaves the bus), and go to the focused window.
// With fractional scales on (GNOME's experimental scale-monitor-framebuffer,
// in a settings keyfile of its own) the monitor's scale can be 1.25, 1.5,
// 1.75, where its size allows, set through its DisplayConfig interface.
#pragma once

#include "SessionBus.h"
#include "WaylandCompositor.h"

#include <string>
#include <vector>

namespace testsupport {

class MutterHeadless : public WaylandCompositor {
public:
    // Throws CompositorUnavailable when mutter or its remote-desktop session cannot start here.
    MutterHeadless(int width, int height, bool fractionalScales = false);
    ~MutterHeadless() override;

    // Press and release, with `modifiers` (keysyms) held around it, pressed in
    // their order and released in the reverse one; false if mutter refused.
    bool tapKey(unsigned int keysym, const std::vector<unsigned int>& modifiers = {});
    // A press or a release alone, for a held key.
    bool notifyKeysym(unsigned int keysym, bool pressed);
    // The virtual monitor's scale, one of those its mode supports, applied
    // until mutter ends; false with mutter's `failure` if it refused.
    bool setScale(double scale, std::string& failure);

private:
    std::unique_ptr<SessionBus> _bus;
    sd_bus* _connection = nullptr; // _bus's
    std::string _session;
    std::string _mode; // the virtual monitor's mode, as DisplayConfig names it
};

} // namespace testsupport
