// A private X server for one test or test binary, on a display number it picks
// itself, so tests never touch the user's desktop: an Xvfb, or an Xephyr
// nested in one (a screen whose size can change, as a mode change does).
#pragma once

#include "Process.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class XvfbServer {
public:
    // extraArguments go to Xvfb as they are, e.g. {"-extension", "GLX"} to leave GLX out;
    // depth is the screen's bits per pixel (16, 24, 30).
    explicit XvfbServer(int width = 640, int height = 480, const std::vector<std::string>& extraArguments = {},
                        int depth = 24);
    // Starts options.argv, an X server that takes -displayfd, with the rest of options as they are.
    explicit XvfbServer(ProcessOptions options);
    // Virtual: the servers that start other binaries are held as this one too.
    virtual ~XvfbServer();

    const std::string& displayName() const { return _displayName; }
    // Ends the server at once, as a crash or a logout would.
    void kill();
    Process& process() { return *_process; }

protected:
    struct Nested {};
    // Starts `argv` (which must take -displayfd) with DISPLAY set to `hostDisplay`.
    XvfbServer(Nested, std::vector<std::string> argv, const std::string& hostDisplay);

private:
    void start(ProcessOptions options);

    std::unique_ptr<Process> _process;
    std::string _displayName;
};

// An Xephyr with a resizeable screen, in a window on a private Xvfb of its own:
// resizing that window resizes the screen, which the server announces through
// RandR as a mode change would.
class ResizeableServer {
public:
    ResizeableServer(int width, int height);

    const std::string& displayName() const { return _nested->displayName(); }
    // Resizes the nested screen through its window on the host; returns at once.
    void resizeScreen(int width, int height);

private:
    class Nested;
    XvfbServer _host{1600, 1200};
    std::unique_ptr<XvfbServer> _nested;
};

} // namespace testsupport
