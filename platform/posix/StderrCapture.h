// Takes what a library writes to stderr itself during one call, so that the
// program can put it into its own line instead: libxcb writes an X server's
// reason for refusing a connection straight to file descriptor 2.
#pragma once

#include <string>

namespace platform::posix {

// From construction to text(), writes to fd 2 go to a pipe of ours; text()
// puts the real stderr back and returns them. Only while no other thread of
// the program writes to stderr: it is the whole process's fd 2. Without the
// descriptors it needs (three), nothing is captured and fd 2 stays as it was.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Whether writes to fd 2 are being taken now.
    bool capturing() const { return _saved >= 0; }
    // The real stderr while capturing, else -1.
    int realStderr() const { return _saved; }
    // Ends the capture (once) and returns what was written, at most what the
    // pipe holds: longer writes are cut short, never waited on.
    std::string text();

private:
    int _saved = -1;   // the real stderr, back on fd 2 at the end
    int _reader = -1;
    std::string _text;
};

} // namespace platform::posix
