// Finds the fonts the scene names by file name ("arial.ttf") on desktops that
// have no file of that name: osgDB's data path first, then the font fontconfig
// matches to the family the name stands for.
#pragma once

#include <osgDB/Callbacks>

#include <mutex>
#include <string>

struct _FcConfig;

namespace platform {

class FontLookup : public osgDB::FindFileCallback {
public:
    FontLookup();

    // The data path's answer when it has one; for a font file name it lacks, the
    // file of fontconfig's match for the family, but only when the match really is
    // that family or one of its aliases, never an unrelated fallback; else empty.
    std::string findDataFile(const std::string& filename, const osgDB::Options* options,
                             osgDB::CaseSensitivity caseSensitivity) override;

    // fontconfig's file for the family named by a font file name, or empty.
    std::string findFontFile(const std::string& filename);

protected:
    ~FontLookup() override;

private:
    std::mutex _mutex;
    // Loaded at the first font the data path lacks, from the environment of that moment.
    _FcConfig* _config = nullptr;
    bool _configLoaded = false;
};

// Reads a font file that neither the data path nor fontconfig has as the text
// library's default font: what the text would draw with anyway, without osgDB
// reporting a file it could not read. Every other read goes on as usual.
class FontReader : public osgDB::ReadFileCallback {
public:
    osgDB::ReaderWriter::ReadResult readObject(const std::string& filename, const osgDB::Options* options) override;

protected:
    ~FontReader() override = default;
};

// Makes a new FontLookup osgDB's find-file callback and a FontReader its
// read-file callback; the first thing main does.
void installFontLookup();

} // namespace platform
