/*
 * Starts Xorg with the dummy driver from a generated configuration and rearranges its monitors
 * through RandR, over a connection opened for each call. setLayout() works in a fixed order under
 * one server grab: it adds missing modes, turns off the outputs that change, resizes the screen,
 * lights outputs on free CRTCs and sets the primary one. The server's resources are read again
 * between these stages, since the earlier copy no longer describes it. waitUntilLayoutSettles()
 * instead listens for RandR events until none has come for a while.
 */
#include "XorgDummyServer.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <poll.h>
#include <unistd.h>

namespace testsupport {

namespace {
constexpr const char* xorgPath = "/usr/bin/Xorg";
constexpr const char* dummyDriverPath = "/usr/lib/xorg/modules/drivers/dummy_drv.so";

// No input devices: a test run as root must not take the machine's keyboard or
// mouse. XTEST's virtual devices stay, and the tests type through them.
std::string configuration(int virtualWidth, int virtualHeight)
{
    // The wide sync ranges keep the monitor section from ruling out modes, and Virtual bounds the
    // size that setLayout() can later give the screen.
    return "Section \"ServerFlags\"\n"
           "  Option \"AutoAddDevices\" \"false\"\n"
           "  Option \"AutoEnableDevices\" \"false\"\n"
           "  Option \"DontVTSwitch\" \"true\"\n"
           "EndSection\n"
           "Section \"Device\"\n"
           "  Identifier \"dummy\"\n"
           "  Driver \"dummy\"\n"
           "  VideoRam 256000\n"
           "EndSection\n"
           "Section \"Monitor\"\n"
           "  Identifier \"monitor\"\n"
           "  HorizSync 5.0 - 1000.0\n"
           "  VertRefresh 5.0 - 200.0\n"
           "EndSection\n"
           "Section \"Screen\"\n"
           "  Identifier \"screen\"\n"
           "  Device \"dummy\"\n"
           "  Monitor \"monitor\"\n"
           "  DefaultDepth 24\n"
           "  SubSection \"Display\"\n"
           "    Depth 24\n"
           "    Virtual " +
           std::to_string(virtualWidth) + " " + std::to_string(virtualHeight) +
           "\n"
           "  EndSubSection\n"
           "EndSection\n";
}

// Closes the connection on every way out. When setLayout() throws halfway, this is also what ends
// its server grab.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The mode of that size nearest 60 Hz, among `modes` (ids) of the screen's resources.
RRMode modeOfSize(const XRRScreenResources& resources, const RRMode* modes, int count, unsigned width,
                  unsigned height)
{
    RRMode best = None;
    double bestDistance = 0.0;
    for (int i = 0; i < count; ++i)
        for (int m = 0; m < resources.nmode; ++m) {
            const XRRModeInfo& info = resources.modes[m];
            // Only modes listed in `modes` count, so the same function searches one output's modes
            // or the whole server's.
            if (info.id != modes[i] || info.width != width || info.height != height)
                continue;
            const double lines = static_cast<double>(info.hTotal) * info.vTotal;
            // Refresh rate is the pixel clock over the pixels of a full frame, blanking included:
            // 148500000 / (2200 * 1125) is 60 Hz. A mode without totals counts as 0 Hz, chosen
            // only if nothing nearer 60 has that size.
            const double hz = lines > 0.0 ? static_cast<double>(info.dotClock) / lines : 0.0;
            if (best == None || std::abs(hz - 60.0) < bestDistance) {
                best = info.id;
                bestDistance = std::abs(hz - 60.0);
            }
        }
    return best;
}
} // namespace

std::string XorgDummyServer::unavailableReason()
{
    if (geteuid() != 0)
        return "Xorg with the dummy driver runs here only as root (it has no VT and no seat to open)";
    struct stat info;
    if (stat(xorgPath, &info) != 0 || stat(dummyDriverPath, &info) != 0)
        return "Xorg's dummy driver is not installed (packages xserver-xorg-core xserver-xorg-video-dummy)";
    return {};
}

std::vector<std::string> XorgDummyServer::command(int virtualWidth, int virtualHeight)
{
    // The process id and this counter keep the files of several servers apart, within one test
    // process and between processes running together.
    static int counter = 0;
    const std::string base = scratchDirectory() + "/xorg-dummy-" + std::to_string(getpid()) + "-" +
                             std::to_string(counter++);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the server is started with it.
    std::ofstream(base + ".conf") << configuration(virtualWidth, virtualHeight);
    // Without -noreset the server would reset when its last client leaves, which may be the very
    // connection setLayout() closes, and the layout would be lost.
    return {xorgPath, "-config", base + ".conf", "-logfile", base + ".log", "-noreset", "-nolisten", "tcp",
            "-novtswitch", "-sharevts"};
}

// command() is static because it runs before the base class is constructed.
XorgDummyServer::XorgDummyServer(int virtualWidth, int virtualHeight)
    : XvfbServer(ProcessOptions{command(virtualWidth, virtualHeight), {}, {}})
{
}

void XorgDummyServer::setLayout(const std::vector<OutputSetup>& layout)
{
    std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(displayName().c_str()));
    Display* display = connection.get();
    if (!display)
        throw std::runtime_error("cannot open " + displayName());
    const Window root = DefaultRootWindow(display);
    // Other clients' requests wait until the ungrab, so a window manager cannot step in between
    // two stages with modes of its own.
    XGrabServer(display);

    using Resources = std::unique_ptr<XRRScreenResources, decltype(&XRRFreeScreenResources)>;
    using OutputInfo = std::unique_ptr<XRROutputInfo, decltype(&XRRFreeOutputInfo)>;
    // The Current variant returns what the server already knows, without having it probe the
    // outputs again.
    const auto resourcesNow = [&] {
        return Resources(XRRGetScreenResourcesCurrent(display, root), XRRFreeScreenResources);
    };
    const auto outputInfo = [&](XRRScreenResources* resources, RROutput output) {
        return OutputInfo(XRRGetOutputInfo(display, resources, output), XRRFreeOutputInfo);
    };
    Resources resources = resourcesNow();
    std::map<std::string, RROutput> outputs;
    for (int i = 0; i < resources->noutput; ++i)
        outputs[outputInfo(resources.get(), resources->outputs[i])->name] = resources->outputs[i];
    const auto outputNamed = [&](const std::string& name) {
        const auto found = outputs.find(name);
        if (found == outputs.end())
            throw std::runtime_error("no output " + name + " on " + displayName());
        return found->second;
    };

    // Outputs without the mode they are to show get it from the server's list;
    // that changes the configuration, so the resources are read again after.
    for (const OutputSetup& setup : layout) {
        if (!setup.width)
            continue;
        const RROutput output = outputNamed(setup.name);
        OutputInfo info = outputInfo(resources.get(), output);
        if (modeOfSize(*resources, info->modes, info->nmode, setup.width, setup.height) != None)
            continue;
        std::vector<RRMode> all;
        for (int m = 0; m < resources->nmode; ++m)
            all.push_back(resources->modes[m].id);
        // Every mode id of the server is offered here, so a size that only another output lists
        // can be found too.
        const RRMode mode = modeOfSize(*resources, all.data(), static_cast<int>(all.size()), setup.width, setup.height);
        if (mode == None)
            throw std::runtime_error("no mode of " + std::to_string(setup.width) + "x" +
                                     std::to_string(setup.height));
        XRRAddOutputMode(display, output, mode);
    }
    resources = resourcesNow();

    // Outputs that are to change go off first, so that the screen can take its
    // new size; those that stay as they are are left alone, so that a layout
    // that only moves the primary flag changes nothing else.
    using CrtcInfo = std::unique_ptr<XRRCrtcInfo, decltype(&XRRFreeCrtcInfo)>;
    // Null means the output is to be off, whether the layout leaves it out or lists it with no
    // width.
    const auto setupOf = [&](const std::string& name) -> const OutputSetup* {
        for (const OutputSetup& setup : layout)
            if (setup.name == name && setup.width)
                return &setup;
        return nullptr;
    };
    std::vector<std::string> unchanged;
    for (const auto& [name, output] : outputs) {
        OutputInfo info = outputInfo(resources.get(), output);
        if (info->crtc == None)
            continue;
        CrtcInfo crtc(XRRGetCrtcInfo(display, resources.get(), info->crtc), XRRFreeCrtcInfo);
        const OutputSetup* setup = setupOf(name);
        // Position and size decide; the refresh rate is not compared, so a lit output of the right
        // size keeps the mode it has.
        if (setup && crtc->x == setup->x && crtc->y == setup->y && crtc->width == setup->width &&
            crtc->height == setup->height) {
            unchanged.push_back(name);
            continue;
        }
        // No mode and no outputs turn the CRTC off, which also frees it for the search below.
        XRRSetCrtcConfig(display, resources.get(), info->crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    }
    // Grows to the far edges of the lit outputs: 1024x768 at 0,0 beside 800x600 at 1024,0 needs
    // 1824x768. Starting at 1 keeps the size valid when nothing is lit.
    unsigned screenWidth = 1, screenHeight = 1;
    for (const OutputSetup& setup : layout)
        if (setup.width) {
            screenWidth = std::max(screenWidth, static_cast<unsigned>(setup.x) + setup.width);
            screenHeight = std::max(screenHeight, static_cast<unsigned>(setup.y) + setup.height);
        }
    // The root's size as the server has it now (Xlib's copy is not kept up to date here).
    XWindowAttributes screen;
    XGetWindowAttributes(display, root, &screen);
    // Left out when the size already fits, so no needless screen change is announced. The physical
    // size is in millimetres: 1920 pixels become 508.
    if (static_cast<unsigned>(screen.width) != screenWidth || static_cast<unsigned>(screen.height) != screenHeight) {
        // At 96 dpi.
        XRRSetScreenSize(display, root, static_cast<int>(screenWidth), static_cast<int>(screenHeight),
                         static_cast<int>(std::lround(screenWidth * 25.4 / 96.0)),
                         static_cast<int>(std::lround(screenHeight * 25.4 / 96.0)));
    }

    resources = resourcesNow();
    // What is still lit now belongs to the unchanged outputs, and their CRTCs must not be handed
    // out again.
    std::vector<RRCrtc> used;
    for (int i = 0; i < resources->ncrtc; ++i) {
        CrtcInfo crtc(XRRGetCrtcInfo(display, resources.get(), resources->crtcs[i]), XRRFreeCrtcInfo);
        if (crtc->mode != None)
            used.push_back(resources->crtcs[i]);
    }
    RROutput primary = None;
    for (const OutputSetup& setup : layout) {
        RROutput output = outputNamed(setup.name);
        // Stands before the skip below, so that an output that is off or unchanged can become
        // primary. If several are flagged, the last one wins.
        if (setup.primary)
            primary = output;
        if (!setup.width || std::find(unchanged.begin(), unchanged.end(), setup.name) != unchanged.end())
            continue;
        OutputInfo info = outputInfo(resources.get(), output);
        RRCrtc crtc = None;
        // An output can only be driven by the CRTCs it lists; the first one not in use is taken.
        for (int c = 0; c < info->ncrtc && crtc == None; ++c)
            if (std::find(used.begin(), used.end(), info->crtcs[c]) == used.end())
                crtc = info->crtcs[c];
        if (crtc == None)
            throw std::runtime_error("no free CRTC for " + setup.name);
        used.push_back(crtc);
        const RRMode mode = modeOfSize(*resources, info->modes, info->nmode, setup.width, setup.height);
        if (XRRSetCrtcConfig(display, resources.get(), crtc, CurrentTime, setup.x, setup.y, mode, RR_Rotate_0, &output,
                             1) != Success)
            throw std::runtime_error("cannot light " + setup.name);
    }
    // With no output flagged this passes None, which clears the primary output.
    XRRSetOutputPrimary(display, root, primary);
    XUngrabServer(display);
    // The round trip makes sure that the server has handled the requests, the ungrab included,
    // before the caller goes on.
    XSync(display, False);
}

bool XorgDummyServer::waitUntilLayoutSettles(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout)
{
    std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(displayName().c_str()));
    Display* display = connection.get();
    if (!display)
        throw std::runtime_error("cannot open " + displayName());
    XRRSelectInput(display, DefaultRootWindow(display),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    // The event selection must have reached the server before the quiet time starts, or an early
    // change could be missed.
    XSync(display, False);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    // The start counts as a change, so even a still layout takes the full `quiet`, and `timeout`
    // has to be longer than that. With `quiet` at 500 ms and a last event at 300 ms, it returns
    // after about 800.
    auto lastChange = Clock::now();
    while (Clock::now() - lastChange < quiet) {
        if (Clock::now() >= deadline)
            return false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            lastChange = Clock::now();
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        // XPending has sent what was buffered and emptied the queue, so waiting on the socket
        // misses nothing. The 20 ms limit lets both time checks run while no event comes.
        poll(&fd, 1, 20);
    }
    return true;
}

} // namespace testsupport
