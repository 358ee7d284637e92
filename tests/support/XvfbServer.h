// A private Xvfb for one test or test binary, on a display number it picks
// itself, so tests never touch the user's desktop.
#pragma once

#include "Process.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class XvfbServer {
public:
    // extraArguments go to Xvfb as they are, e.g. {"-extension", "GLX"} to leave GLX out.
    explicit XvfbServer(int width = 640, int height = 480, const std::vector<std::string>& extraArguments = {});
    ~XvfbServer();

    const std::string& displayName() const { return _displayName; }
    // Ends the server at once, as a crash or a logout would.
    void kill();
    Process& process() { return *_process; }

private:
    std::unique_ptr<Process> _process;
    std::string _displayName;
};

} // namespace testsupport
