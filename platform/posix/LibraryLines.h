// The libraries' own lines on stdout and stderr, which the console's relay
// prints as the program's (platform/Console.h), held back for a while so that
// the program can fold those that explain a failure into its own line: Mesa's
// loader says why a driver cannot be loaded, then the context fails.
#pragma once

#include <string>
#include <vector>

namespace platform::posix {

// From now until endLibraryLinesHold(), the libraries' lines are kept instead
// of printed; the program's own still go out.
void holdLibraryLines();

// Ends the hold and returns the lines kept, as written, everything written
// before this call among them; printed first when `print`. Without the relay
// (too few descriptors) nothing was held: the lines went straight out.
std::vector<std::string> endLibraryLinesHold(bool print);

// Lines a hold kept, printed after all, as the program's lines: they did not
// explain the failure they were kept for.
void printLibraryLines(const std::vector<std::string>& lines);

} // namespace platform::posix
