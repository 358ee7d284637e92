// Reads a font file that nobody has as the text library's default font, on
// every platform: what the text would draw with anyway, without osgDB
// reporting a file it could not read.
#pragma once

#include <osgDB/Callbacks>

#include <string>

namespace platform {

// Whether a file name names a font by its extension (.ttf, .otf, ...).
bool isFontFileName(const std::string& filename);

// Every read but that of a font file osgDB cannot find goes on as usual.
class FontReader : public osgDB::ReadFileCallback {
public:
    osgDB::ReaderWriter::ReadResult readObject(const std::string& filename, const osgDB::Options* options) override;

protected:
    ~FontReader() override = default;
};

} // namespace platform
