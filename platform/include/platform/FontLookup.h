// How the overlay's font, named by its file ("arial.ttf"), is found: on Linux
// through fontconfig, since desktops there have no file of that name; on
// Windows in the system's fonts folder, where the text library looks itself.
// Either way a font nobody has is read as the text library's default font.
#pragma once

namespace platform {

// Installs osgDB's find-file and read-file callbacks; the first thing main does.
void installFontLookup();

} // namespace platform
