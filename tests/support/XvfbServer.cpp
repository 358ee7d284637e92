#include "XvfbServer.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

XvfbServer::XvfbServer(int width, int height, const std::vector<std::string>& extraArguments)
{
    // -displayfd makes Xvfb pick a free display and write its number once it accepts clients.
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> argv = {"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                      screen, "-nolisten", "tcp", "-noreset"};
    argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
    _process = std::make_unique<Process>(ProcessOptions{argv, {}, {}});
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    while (poll(&pfd, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not start: " + _process->stderrText());
    _displayName = ":" + number;
}

void XvfbServer::kill()
{
    _process->signal(SIGKILL);
    _process->waitFor(std::chrono::seconds(5));
}

XvfbServer::~XvfbServer()
{
    _process->signal(SIGTERM);
    if (!_process->waitFor(std::chrono::seconds(5)))
        kill();
}

} // namespace testsupport
