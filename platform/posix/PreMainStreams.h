// The program's own pipes on fd 1 and fd 2, made before any library's
// initialiser runs: OpenSceneGraph notes things while its statics are made
// ("Warning: invalid OSG_NOTIFY_LEVEL set", its notices at INFO), through
// its default handler and std::cout, before main can install the program's
// handler. The console's relay (Console.cpp) adopts the pipes and prints
// what came as the program's lines.
#pragma once

namespace platform::posix {

struct PreMainStreams {
    int stderrFd = -1;  // the stderr the program was given
    int errReader = -1; // what is written to fd 2 from now on
    int outReader = -1; // and to fd 1

    bool made() const { return stderrFd >= 0; }

    // The three descriptors, or none (a low ulimit -n): fd 1 and fd 2 each
    // the write end of a pipe that never blocks, so that a writer nobody
    // reads yet loses the rest of a flood instead of waiting.
    static PreMainStreams make();
    // Before main, from the executable's .preinit_array (PreMainEntry.cpp),
    // which glibc runs before the shared libraries' initialisers; only
    // system calls, as nothing else is set up yet. Without the descriptors,
    // fd 1 goes to /dev/null.
    static void takeBeforeMain();
    // What takeBeforeMain() made, handed over once; none when it did not run
    // or could not make them.
    static PreMainStreams adopt();
};

// A closed fd 0, 1 or 2 opened on /dev/null, so that no descriptor the
// program opens takes its number and receives what is written there.
void openClosedStandardStreams();

} // namespace platform::posix
