/*
 * Runs one Xvfb with several screens and keeps a client connection to each, through which keys are
 * sent and screenshots taken. The server member is declared before the clients, so it exists when
 * they connect and outlives them on destruction.
 */
#include "PrivateScreens.h"

#include <OverlayCorner.h>
#include <Process.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace bench {

namespace {
testsupport::ProcessOptions xvfbOptions(const std::string& logStem, const std::string& display)
{
    // Width, height and depth as Xvfb takes them: "1280x1024x24".
    const std::string size = std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24";
    testsupport::ProcessOptions options;
    options.argv = {"/usr/bin/Xvfb"};
    if (!display.empty())
        options.argv.push_back(display);
    for (int screen = 0; screen < screenCount; ++screen)
        options.argv.insert(options.argv.end(), {"-screen", std::to_string(screen), size});
    // With -noreset the server keeps its state when its last client disconnects, instead of
    // starting afresh.
    options.argv.insert(options.argv.end(), {"-nolisten", "tcp", "-noreset"});
    options.unsetEnv = steeringVariables();
    options.logStem = logStem;
    options.endsWithParent = true;
    return options;
}
} // namespace

std::vector<std::string> steeringVariables()
{
    std::vector<std::string> names = {"DISPLAY", "LD_PRELOAD", "XDG_CACHE_HOME"};
    // Entries read NAME=value, and strcspn stops at the equals sign: "SWAPMETER_X=1" adds
    // "SWAPMETER_X". This only collects names; environ stays unchanged.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "SWAPMETER_", 10) == 0)
            names.emplace_back(*e, std::strcspn(*e, "="));
    return names;
}

PrivateScreens::PrivateScreens(const std::string& logStem, const std::string& display)
    : _server(xvfbOptions(logStem, display))
{
    for (int screen = 0; screen < screenCount; ++screen)
        _clients.push_back(std::make_unique<testsupport::XClient>(screenName(screen)));
}

std::string PrivateScreens::screenName(int screen) const
{
    return _server.displayName() + "." + std::to_string(screen);
}

void PrivateScreens::tapKey(int screen, unsigned long keysym)
{
    // The at() call throws for a screen outside 0 to screenCount - 1.
    testsupport::XClient& client = *_clients.at(static_cast<std::size_t>(screen));
    const unsigned long window = client.waitForWindow("swapmeter", std::chrono::seconds(5));
    if (!window)
        throw std::runtime_error("no swapmeter window on " + screenName(screen));
    client.focus(window);
    client.tapKey(keysym);
}

long PrivateScreens::litPixelsInOverlayCorner(int screen)
{
    const testsupport::Image shot = _clients.at(static_cast<std::size_t>(screen))->screenshot();
    // An empty screenshot gives -1, so it can't be mistaken for a corner with 0 lit pixels.
    if (shot.pixels.empty())
        return -1;
    return testsupport::overlayInk(shot).count;
}

} // namespace bench
