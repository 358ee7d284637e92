/*
 * Swaps a pipe in for fd 2 and drains it once the original is back; _saved doubles as the flag for
 * an active capture, so a second text() just returns the stored string.
 */
#include "StderrCapture.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::posix {

StderrCapture::StderrCapture()
{
    int ends[2];
    // Non-blocking: a writer that fills the pipe loses the rest, it never hangs.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    _saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (_saved < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
        if (_saved >= 0)
            close(_saved);
        _saved = -1;
        close(ends[0]);
        close(ends[1]);
        return;
    }
    close(ends[1]);
    _reader = ends[0];
}

StderrCapture::~StderrCapture()
{
    text();
}

std::string StderrCapture::text()
{
    if (_saved < 0)
        return _text;
    // Putting stderr back closes this process's last write end, so the loop below meets end of
    // file; if a child still holds one, EAGAIN ends it.
    dup2(_saved, STDERR_FILENO);
    close(_saved);
    _saved = -1;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(_reader, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        _text.append(buffer, static_cast<std::size_t>(got));
    }
    close(_reader);
    _reader = -1;
    return _text;
}

} // namespace platform::posix
