// What the libraries may read and load at run time. OpenSceneGraph looks files
// and plugins up by name, partly relative to the current directory; here it
// reads one file, the overlay's font from the system's fonts, and loads no
// plugin but the system's font reader.
#pragma once

#include <string>

namespace platform {

// Installs osgDB's find-file and read-file callbacks and loads the font
// reader (Linux: the system's freetype plugin, by its absolute path; Windows:
// built in, and DLLs come from system32 only). The first thing main does
// after preparing its streams, before anything can read a file.
void installFileAccess();

// Why the program could not look up a file it needs (Linux: no file
// descriptor left for fontconfig when the overlay's font was looked up), as
// its line would say it; empty while nothing stood in the way. The overlay
// looks its font up as it is made: main asks once it is.
std::string fileAccessFailure();

} // namespace platform
