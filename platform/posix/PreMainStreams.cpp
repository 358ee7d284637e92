#include "PreMainStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::posix {

namespace {

// Constant-initialised: written before any initialiser of the program runs.
PreMainStreams takenBeforeMain;

// `target` made the write end of a new pipe whose read end is `reader`.
bool pipeOnto(int target, int& reader)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // The write end on `target` keeps O_NONBLOCK (shared by dup2), not
    // FD_CLOEXEC: a library's write finds the pipe full and loses the line
    // rather than wait.
    if (dup2(ends[1], target) < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    close(ends[1]);
    reader = ends[0];
    return true;
}

} // namespace

void openClosedStandardStreams()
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
}

PreMainStreams PreMainStreams::make()
{
    PreMainStreams streams;
    streams.stderrFd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (streams.stderrFd < 0)
        return {};
    if (!pipeOnto(STDERR_FILENO, streams.errReader)) {
        close(streams.stderrFd);
        return {};
    }
    if (!pipeOnto(STDOUT_FILENO, streams.outReader)) {
        dup2(streams.stderrFd, STDERR_FILENO);
        close(streams.errReader);
        close(streams.stderrFd);
        return {};
    }
    return streams;
}

void PreMainStreams::takeBeforeMain()
{
    openClosedStandardStreams();
    takenBeforeMain = make();
    if (takenBeforeMain.made())
        return;
    // Too few descriptors for the pipes: what comes before main is lost
    // rather than bare on stdout, where the program writes nothing.
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}

PreMainStreams PreMainStreams::adopt()
{
    const PreMainStreams taken = takenBeforeMain;
    takenBeforeMain = {};
    return taken;
}

} // namespace platform::posix
