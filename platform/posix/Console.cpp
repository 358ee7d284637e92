#include <platform/Console.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

void prepareStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free number, which may be below fd only if
        // that one was closed too, and the loop has reopened those already.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void printMessage(const std::string& message)
{
    const std::string line = "swapmeter: " + message + "\n";
    // A pipe nobody drains or a stopped terminal must not hold the program up:
    // a line that cannot go out soon is dropped.
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    if (poll(&out, 1, 100) <= 0 || !(out.revents & POLLOUT))
        return;
    const char* at = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, at, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        at += written;
        left -= static_cast<std::size_t>(written);
    }
}

void reportStartupFailure(const std::string& message)
{
    printMessage(message);
}

} // namespace platform
