// Linked into the program alone, not into the tests that link the platform
// library: its fd 1 and fd 2 become pipes before anything else runs.
#include "PreMainStreams.h"

namespace {

void takeStandardStreams(int, char**, char**)
{
    platform::posix::PreMainStreams::takeBeforeMain();
}

// glibc runs the executable's DT_PREINIT_ARRAY before any shared library's
// initialisers, OpenSceneGraph's among them.
__attribute__((section(".preinit_array"), used)) void (*takeStandardStreamsEntry)(int, char**, char**) =
    takeStandardStreams;

} // namespace
