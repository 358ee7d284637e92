// Finds the fonts the scene names by file name ("arial.ttf") on Linux desktops,
// which have no file of that name: the font fontconfig matches to the family
// the name stands for, and only the system's fonts that fontconfig knows.
#pragma once

#include <mutex>
#include <string>

struct _FcConfig;

namespace platform::fonts {

class FontconfigLookup {
public:
    FontconfigLookup() = default;
    ~FontconfigLookup();
    FontconfigLookup(const FontconfigLookup&) = delete;
    FontconfigLookup& operator=(const FontconfigLookup&) = delete;

    // For a font file name, the file of fontconfig's match for the family it
    // names, but only when the match really is that family or one of its
    // aliases, never an unrelated fallback; else empty. Without the file
    // descriptors fontconfig needs to read its configuration, it is not asked
    // (it would fall back to another font, or none, with a line of its own):
    // empty, and `failure` says so.
    std::string findFontFile(const std::string& filename, std::string& failure);

private:
    std::mutex _mutex;
    // Loaded at the first lookup, from the environment of that moment.
    _FcConfig* _config = nullptr;
    bool _configLoaded = false;
    std::string _shortage; // why it was not loaded
};

} // namespace platform::fonts
