// Finds the fonts the scene names by file name ("arial.ttf") on Linux desktops,
// which have no file of that name: osgDB's data path first, then the font
// fontconfig matches to the family the name stands for.
#pragma once

#include <osgDB/Callbacks>

#include <mutex>
#include <string>

struct _FcConfig;

namespace platform {

class FontconfigLookup : public osgDB::FindFileCallback {
public:
    FontconfigLookup();

    // The data path's answer when it has one; for a font file name it lacks, the
    // file of fontconfig's match for the family, but only when the match really is
    // that family or one of its aliases, never an unrelated fallback; else empty.
    std::string findDataFile(const std::string& filename, const osgDB::Options* options,
                             osgDB::CaseSensitivity caseSensitivity) override;

    // fontconfig's file for the family named by a font file name, or empty.
    std::string findFontFile(const std::string& filename);

protected:
    ~FontconfigLookup() override;

private:
    std::mutex _mutex;
    // Loaded at the first font the data path lacks, from the environment of that moment.
    _FcConfig* _config = nullptr;
    bool _configLoaded = false;
};

} // namespace platform
