/*
 * Runs an X server as a child process and learns its display number through a pipe, so
 * construction either ends with a display name or throws. The constructors differ in the command
 * line and environment they hand to start(), which does the rest. ResizeableServer stacks two such
 * servers, the inner one drawing in a window on the outer, and resizes that window over a
 * short-lived X connection.
 */
#include "XvfbServer.h"

#include <X11/Xlib.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

XvfbServer::XvfbServer(int width, int height, const std::vector<std::string>& extraArguments, int depth)
{
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    std::vector<std::string> argv = {"/usr/bin/Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
    start(ProcessOptions{argv, {}, {}});
}

XvfbServer::XvfbServer(Nested, std::vector<std::string> argv, const std::string& hostDisplay)
{
    start(ProcessOptions{std::move(argv), {{"DISPLAY", hostDisplay}}, {}});
}

XvfbServer::XvfbServer(ProcessOptions options)
{
    start(std::move(options));
}

void XvfbServer::start(ProcessOptions options)
{
    // -displayfd makes the server pick a free display and write its number once it accepts clients.
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string>& argv = options.argv;
    // Goes in behind the program name, so argv must not be empty: with descriptor 6, "Xvfb -screen
    // 0" becomes "Xvfb -displayfd 6 -screen 0".
    argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(fds[1])});
    options.keptFds.push_back(fds[1]);
    _process = std::make_unique<Process>(options);
    // With this copy of the write end closed, a server that exits early ends the loop at end of
    // file instead of after the timeout.
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    // The 10 s limit applies to each byte; '9', '9', newline gives ":99".
    while (poll(&pfd, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
        throw std::runtime_error(argv[0] + " did not start: " + _process->stderrText());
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

class ResizeableServer::Nested : public XvfbServer {
public:
    // The qualified tag picks the protected constructor; plain Nested would mean this class.
    Nested(int width, int height, const std::string& host)
        : XvfbServer(XvfbServer::Nested{},
                     {"/usr/bin/Xephyr", "-resizeable", "-screen", std::to_string(width) + "x" + std::to_string(height),
                      "-nolisten", "tcp", "-noreset"},
                     host)
    {
    }
};

// _host is declared before _nested, so it is running first and is destroyed last.
ResizeableServer::ResizeableServer(int width, int height)
    : _nested(std::make_unique<Nested>(width, height, _host.displayName()))
{
}

void ResizeableServer::resizeScreen(int width, int height)
{
    // Xephyr's window is the host's only top-level window.
    Display* host = XOpenDisplay(_host.displayName().c_str());
    if (!host)
        throw std::runtime_error("cannot open the host display " + _host.displayName());
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(host, DefaultRootWindow(host), &root, &parent, &children, &count);
    // Children are listed bottom to top, so the last is the topmost.
    const Window window = count > 0 ? children[count - 1] : 0;
    if (children)
        XFree(children);
    if (window)
        XResizeWindow(host, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Closing also sends the queued resize, and comes before the throw so that both paths release
    // the connection.
    XCloseDisplay(host);
    if (!window)
        throw std::runtime_error("no Xephyr window on " + _host.displayName());
}

} // namespace testsupport
