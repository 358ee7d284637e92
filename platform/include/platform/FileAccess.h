// What the libraries may read and load at run time. OpenSceneGraph looks files
// and plugins up by name, partly relative to the current directory; here it
// reads one file, the overlay's font from the system's fonts, and loads no
// plugin but the system's font reader.
#pragma once

namespace platform {

// Installs osgDB's find-file and read-file callbacks and loads the font
// reader (Linux: the system's freetype plugin, by its absolute path; Windows:
// built in, and DLLs come from system32 only). The first thing main does
// after preparing its streams, before anything can read a file.
void installFileAccess();

} // namespace platform
