// The program's diagnostics: standard streams made safe before anything else
// runs, and the one place its lines are written. Every line starts with
// "swapmeter: ", whatever name the program was started under.
#pragma once

#include <string>

namespace platform {

// The first thing main does. Linux: a closed fd 0, 1 or 2 is opened on
// /dev/null, so the X connection cannot take its number and receive the
// program's messages; SIGPIPE is ignored, so a stderr nobody reads cannot end
// the program. Windows: stderr reaches the console the program was started
// from. Both: what the libraries wrote on stdout and stderr before main
// (OpenSceneGraph, while its statics are made) is printed as the program's lines.
void prepareStandardStreams();

// "swapmeter: <message>" and a newline on stderr, its control characters
// escaped and a very long one cut (OutsideText.h); a line printed before is
// not printed again, and a flood is dropped. Never waits on stderr: on Linux
// the lines, the libraries' own among them (their writes to stdout and stderr,
// each named by its library), go out on a thread of their own; a line that
// cannot go out is lost, a failed write ignored.
void printMessage(const std::string& message);

// Waits, half a second at most, until the lines printed so far have gone out;
// before the program ends.
void flushMessages();

// A failure that ends the program at start-up: printed as printMessage does;
// on Windows, shown in a message box as well whenever the line could not be
// written whole (started from Explorer, or a stderr that takes no line).
void reportStartupFailure(const std::string& message);

} // namespace platform
