// The one way into osgDB's file reads and lookups: the font, found by the
// window system's own font lookup, and nothing else. osgDB's own
// implementation searches relative folders and loads a plugin for any file
// type it has no reader for, so no request is passed on to it.
#pragma once

#include <osgDB/Callbacks>

#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace platform {

// Whether a file name names a font by its extension (.ttf, .otf, ...).
bool isFontFileName(const std::string& filename);

class FileGate : public osgDB::FindFileCallback, public osgDB::ReadFileCallback {
public:
    // A font file name ("arial.ttf") to the absolute path of the system's
    // font for it, or "" when the system has none. When the lookup could not
    // be done at all, the reason goes to `failure`.
    using FontFinder = std::function<std::string(const std::string& fileName, std::string& failure)>;

    explicit FileGate(FontFinder findFont);

    // Font names: the system's font, or, when it has none, the name itself,
    // which is then read as the default font. Anything else: nothing.
    std::string findDataFile(const std::string& filename, const osgDB::Options* options,
                             osgDB::CaseSensitivity caseSensitivity) override;
    // Absolute names only, which only the program itself asks for.
    std::string findLibraryFile(const std::string& filename, const osgDB::Options* options,
                                osgDB::CaseSensitivity caseSensitivity) override;

    // A font this gate found is read by the reader already registered for its
    // type; any other font name (the text library's own guesses, relative
    // ones included) is read as the text library's default font, as one
    // nobody has is. Every other read is refused: the text library then uses
    // its built-in shaders.
    osgDB::ReaderWriter::ReadResult readObject(const std::string& filename, const osgDB::Options* options) override;
    osgDB::ReaderWriter::ReadResult readImage(const std::string& filename, const osgDB::Options* options) override;
    osgDB::ReaderWriter::ReadResult readHeightField(const std::string& filename,
                                                    const osgDB::Options* options) override;
    osgDB::ReaderWriter::ReadResult readNode(const std::string& filename, const osgDB::Options* options) override;
    osgDB::ReaderWriter::ReadResult readShader(const std::string& filename, const osgDB::Options* options) override;
    osgDB::ReaderWriter::ReadResult readScript(const std::string& filename, const osgDB::Options* options) override;
    osgDB::ReaderWriter::ReadResult openArchive(const std::string& filename,
                                                osgDB::ReaderWriter::ArchiveStatus status,
                                                unsigned int indexBlockSizeHint,
                                                const osgDB::Options* options) override;

    // Why a font lookup could not be done, the first time one could not (no
    // file descriptor left, say); empty while every lookup could.
    std::string failure();

protected:
    ~FileGate() override = default;

private:
    bool wasFound(const std::string& path);

    FontFinder _findFont;
    std::mutex _mutex;
    // Every path findDataFile has handed out: the only files read.
    std::set<std::string> _found;
    std::string _failure;
};

} // namespace platform
