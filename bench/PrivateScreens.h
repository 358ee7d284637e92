// The bench's private X server: one Xvfb with a screen per subject, all of one
// size, so the three can stay alive side by side and take turns without
// covering one another; and the bench's own connection to each screen.
#pragma once

#include <XClient.h>
#include <XvfbServer.h>

#include <memory>
#include <string>
#include <vector>

namespace bench {

constexpr int screenWidth = 1280;
constexpr int screenHeight = 1024;
constexpr int screenCount = 3;

// What the measured processes get from the bench's own environment: nothing
// that could steer them or leak out of them.
std::vector<std::string> steeringVariables();

class PrivateScreens {
public:
    // Its logs are <logStem>.out and .err. On display `display` (":N"), or
    // with none given, the first free one.
    PrivateScreens(const std::string& logStem, const std::string& display);

    std::string screenName(int screen) const;

    // The key to swapmeter's window on that screen, which is given the focus
    // first: without a window manager each instance takes it when mapped, so
    // the last one started holds it. Throws when the screen shows no such window.
    void tapKey(int screen, unsigned long keysym);

    // Lit pixels in the corner where swapmeter draws its overlay, the line's aside.
    long litPixelsInOverlayCorner(int screen);

private:
    testsupport::XvfbServer _server;
    std::vector<std::unique_ptr<testsupport::XClient>> _clients; // one a screen
};

} // namespace bench
