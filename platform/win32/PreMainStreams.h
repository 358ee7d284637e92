// What the C runtime's stdout and stderr receive before main: OpenSceneGraph
// notes things while its statics are made ("Warning: invalid
// OSG_NOTIFY_LEVEL set", its notices at INFO), through std::cout and its
// default handler's fputs, before main can install the program's handler.
// Taken into a pipe of ours from before those statics are made, so that
// the console (Console.cpp) prints it as the program's lines.
#pragma once

#include <string>
#include <vector>

namespace platform::win32 {

// Before any other static initialiser of the program (PreMainEntry.cpp): fd 1
// and fd 2 of the C runtime become a pipe that a thread of ours drains, so a
// writer never waits; the first 64 KiB are kept. Without a pipe or a thread,
// nothing changes.
void takePreMainStreams();

// Ends that (once): fd 1 and fd 2 as they were, and the lines written to
// them meanwhile; none when nothing was taken.
std::vector<std::string> endPreMainStreams();

} // namespace platform::win32
