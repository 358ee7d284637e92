#include <platform/FileAccess.h>

#include "FileGate.h"
#include "FontconfigLookup.h"

#include <osgDB/FileNameUtils>
#include <osgDB/Registry>

#include <memory>

namespace platform {

void installFileAccess()
{
    osgDB::Registry* registry = osgDB::Registry::instance();
    auto fonts = std::make_shared<fonts::FontconfigLookup>();
    osg::ref_ptr<FileGate> gate =
        new FileGate([fonts](const std::string& fileName, std::string& failure) {
            return fonts->findFontFile(fileName, failure);
        });
    registry->setFindFileCallback(gate.get());
    registry->setReadFileCallback(gate.get());
    // The system's font reader, by the absolute path of the plugin folder that
    // belongs to the OpenSceneGraph the program was built with; the folder's
    // name comes from the library itself ("osgPlugins-<version>/osgdb_freetype.so").
    registry->loadLibrary(osgDB::concatPaths(SWAPMETER_OSG_LIBRARY_DIR,
                                             registry->createLibraryNameForExtension("freetype")));
}

} // namespace platform
