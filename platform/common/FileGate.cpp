#include "FileGate.h"

#include <platform/FileAccess.h>

#include <osgDB/FileNameUtils>
#include <osgDB/Registry>
#include <osgText/Font>

#include <array>
#include <filesystem>

namespace platform {

namespace {
using ReadResult = osgDB::ReaderWriter::ReadResult;

ReadResult refused()
{
    return ReadResult(ReadResult::FILE_NOT_HANDLED);
}
} // namespace

bool isFontFileName(const std::string& filename)
{
    static const std::array<const char*, 7> extensions = {"ttf", "otf", "ttc", "otc", "pfa", "pfb", "pcf"};
    // Lower-cased first, so "Arial.TTF" matches "ttf".
    const std::string extension = osgDB::getLowerCaseFileExtension(filename);
    for (const char* e : extensions)
        if (extension == e)
            return true;
    return false;
}

FileGate::FileGate(FontFinder findFont) : _findFont(std::move(findFont)) {}

std::string FileGate::findDataFile(const std::string& filename, const osgDB::Options*, osgDB::CaseSensitivity)
{
    if (!isFontFileName(filename))
        return {};
    // The font reader looks its own file up again.
    if (wasFound(filename))
        return filename;
    std::string failure;
    const std::string path = _findFont(osgDB::getSimpleFileName(filename), failure);
    if (!failure.empty()) {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_failure.empty())
            _failure = failure;
    }
    if (path.empty()) {
        // Its own name, which readObject reads as the default font: an empty
        // answer would send the text library on to search folders of its own,
        // the current one first.
        return filename;
    }
    // A FIFO or a device in the font's place would hold the font reader's
    // open or read for ever (a font swapped for one after fontconfig cached it).
    std::error_code unknown;
    const std::filesystem::file_type type = std::filesystem::status(path, unknown).type();
    if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found &&
        type != std::filesystem::file_type::none) {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_failure.empty())
            _failure = "cannot read the font '" + path + "' found for '" + osgDB::getSimpleFileName(filename) +
                       "': it is not a regular file";
        return filename;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _found.insert(path);
    return path;
}

std::string FileGate::findLibraryFile(const std::string& filename, const osgDB::Options*, osgDB::CaseSensitivity)
{
    return osgDB::isAbsolutePath(filename) ? filename : std::string();
}

ReadResult FileGate::readObject(const std::string& filename, const osgDB::Options* options)
{
    if (!isFontFileName(filename))
        return refused();
    if (wasFound(filename)) {
        // The reader registered for the type, never one osgDB would load for it.
        const std::string extension = osgDB::getLowerCaseFileExtension(filename);
        for (const osg::ref_ptr<osgDB::ReaderWriter>& reader : osgDB::Registry::instance()->getReaderWriterList())
            if (reader->acceptsExtension(extension))
                return reader->readObject(filename, options);
    }
    // Reached for a font name never handed out, and also for a found font whose extension no
    // registered reader accepts.
    return ReadResult(osgText::Font::getDefaultFont().get());
}

ReadResult FileGate::readImage(const std::string&, const osgDB::Options*)
{
    return refused();
}

ReadResult FileGate::readHeightField(const std::string&, const osgDB::Options*)
{
    return refused();
}

ReadResult FileGate::readNode(const std::string&, const osgDB::Options*)
{
    return refused();
}

ReadResult FileGate::readShader(const std::string&, const osgDB::Options*)
{
    return refused();
}

ReadResult FileGate::readScript(const std::string&, const osgDB::Options*)
{
    return refused();
}

ReadResult FileGate::openArchive(const std::string&, osgDB::ReaderWriter::ArchiveStatus, unsigned int,
                                 const osgDB::Options*)
{
    return refused();
}

std::string FileGate::failure()
{
    // The returned copy is made before the lock is released.
    std::lock_guard<std::mutex> lock(_mutex);
    return _failure;
}

std::string fileAccessFailure()
{
    // With no find callback registered, or one of another type, the cast gives null and the answer
    // is empty.
    auto* gate = dynamic_cast<FileGate*>(osgDB::Registry::instance()->getFindFileCallback());
    return gate ? gate->failure() : std::string();
}

bool FileGate::wasFound(const std::string& path)
{
    // Locks _mutex itself, so a caller must not already hold it.
    std::lock_guard<std::mutex> lock(_mutex);
    return _found.count(path) != 0;
}

} // namespace platform
