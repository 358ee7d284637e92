/*
 * Adds one check to osgDB's object reads: a font name whose lookup comes back empty gives the
 * default font, and everything else goes to the registry's own implementation.
 */
#include "FontReader.h"

#include <osgDB/FileNameUtils>
#include <osgDB/Registry>
#include <osgText/Font>

#include <array>

namespace platform {

bool isFontFileName(const std::string& filename)
{
    static const std::array<const char*, 7> extensions = {"ttf", "otf", "ttc", "otc", "pfa", "pfb", "pcf"};
    const std::string extension = osgDB::getLowerCaseFileExtension(filename);
    for (const char* e : extensions)
        if (extension == e)
            return true;
    return false;
}

osgDB::ReaderWriter::ReadResult FontReader::readObject(const std::string& filename, const osgDB::Options* options)
{
    osgDB::Registry* registry = osgDB::Registry::instance();
    if (isFontFileName(filename) && registry->findDataFile(filename, options, osgDB::CASE_SENSITIVE).empty())
        return osgDB::ReaderWriter::ReadResult(osgText::Font::getDefaultFont().get());
    // Calling the registry's readObject() here would come straight back to this callback when it
    // is the registered one.
    return registry->readObjectImplementation(filename, options);
}

} // namespace platform
