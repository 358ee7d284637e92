// Linked into the program alone, not into the tests that link the platform
// library: its C runtime's stdout and stderr are taken before anything else
// writes to them.
#include "PreMainStreams.h"

namespace {

struct TakePreMainStreams {
    TakePreMainStreams() { platform::win32::takePreMainStreams(); }
};

// The first of the program's static initialisers: OpenSceneGraph is linked
// into the exe, and its statics are made after this one.
__attribute__((init_priority(101))) TakePreMainStreams takePreMainStreams;

} // namespace
