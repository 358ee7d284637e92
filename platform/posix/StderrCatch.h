// Keeps what libraries write on stderr themselves, bare, during one call, so
// that the program can say it in its own line. Shared by the Linux window systems.
#pragma once

#include <string>

namespace platform::posix {

class StderrCatch {
public:
    // Points fd 2 at a pipe of its own, only where descriptors are to spare:
    // the call in between keeps two at least. Otherwise catches nothing.
    StderrCatch();
    ~StderrCatch();
    StderrCatch(const StderrCatch&) = delete;
    StderrCatch& operator=(const StderrCatch&) = delete;

    // Gives fd 2 back and returns what was written to it meanwhile, its lines
    // joined by "; " without their line ends.
    std::string release();

private:
    int _saved = -1;
    int _caught = -1;
};

} // namespace platform::posix
