#include <platform/FontLookup.h>

#include "FontReader.h"

#include <osgDB/Registry>

// The freetype plugin is linked in, not loaded from a DLL; this registers it.
USE_OSGPLUGIN(freetype)

namespace platform {

// osgText looks for "arial.ttf" in the Windows fonts folder itself.
void installFontLookup()
{
    osgDB::Registry::instance()->setReadFileCallback(new FontReader);
}

} // namespace platform
