// Whether a window system's extension string (GLX's or WGL's: names separated
// by spaces) offers an extension. Pure, so it is tested as a table.
#pragma once

namespace platform {

// A prefix of a longer name is not a match; a null list offers nothing.
bool hasExtension(const char* extensions, const char* name);

} // namespace platform
