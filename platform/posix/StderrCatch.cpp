/*
 * Redirects fd 2 into a pipe on construction; release() gives it back, drains the pipe and folds
 * the text into one line. The constructor backs out through release() too, and a negative _saved
 * makes repeated calls return an empty string.
 */
#include "StderrCatch.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::posix {

namespace {
// Whether `count` more files could be opened now.
bool descriptorsToSpare(int count)
{
    // count may be at most 4, the size of this array.
    int opened[4] = {-1, -1, -1, -1};
    bool spare = true;
    for (int i = 0; i < count && spare; ++i)
        spare = (opened[i] = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;
    for (int fd : opened)
        if (fd >= 0)
            close(fd);
    return spare;
}
} // namespace

StderrCatch::StderrCatch()
{
    int ends[2];
    _saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (_saved < 0)
        return;
    // Non-blocking, so a writer that fills the pipe loses its text instead of hanging.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(_saved);
        _saved = -1;
        return;
    }
    _caught = ends[0];
    const bool pointed = dup2(ends[1], STDERR_FILENO) == STDERR_FILENO;
    close(ends[1]);
    // Tested while the saved stderr and the pipe's read end are held, so the two spare descriptors
    // come on top of them.
    if (!pointed || !descriptorsToSpare(2))
        release();
}

StderrCatch::~StderrCatch()
{
    release();
}

std::string StderrCatch::release()
{
    if (_saved < 0)
        return {};
    dup2(_saved, STDERR_FILENO);
    close(_saved);
    _saved = -1;
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t got = read(_caught, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(_caught);
    _caught = -1;

    std::string lines;
    bool lineEnded = false;
    for (const char c : text) {
        // A run of line ends gives one separator, and none at the start or end: "a\r\n\nb\n"
        // becomes "a; b".
        if (c == '\n' || c == '\r') {
            lineEnded = !lines.empty();
            continue;
        }
        if (lineEnded)
            lines += "; ";
        lineEnded = false;
        lines += c;
    }
    return lines;
}

} // namespace platform::posix
