#include "FontconfigLookup.h"

#include "Descriptors.h"
#include "FileGate.h"

#include <osgDB/FileNameUtils>
#include <osgDB/FileUtils>

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <vector>

namespace platform::fonts {

namespace {
// Fontconfig reads its configuration with files open inside folders open
// (conf.d while each of its files is read, a user's conf.d inside one of
// those), and skips whatever it cannot open, or says so on stderr; the font
// file is opened after. Measured: two at once with Debian's configuration.
constexpr int descriptorsNeeded = 4;

// The families the request binds strongly after substitution: the family asked
// for and its metric-compatible aliases. Fallbacks (sans-serif and its list) are weak.
std::vector<std::string> strongFamilies(FcPattern* pattern)
{
    std::vector<std::string> families;
    FcValue value;
    FcValueBinding binding;
    for (int i = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i)
        if (value.type == FcTypeString && binding == FcValueBindingStrong)
            families.emplace_back(reinterpret_cast<const char*>(value.u.s));
    return families;
}

// Family names compare as fontconfig compares them: case and blanks aside,
// so "LiberationSans.ttf" names "Liberation Sans".
std::string familyKey(const char* name)
{
    std::string key;
    for (const char* c = name; *c; ++c)
        if (*c != ' ')
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    return key;
}

bool matchesOneOf(FcPattern* font, const std::vector<std::string>& families)
{
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        for (const std::string& wanted : families)
            if (familyKey(reinterpret_cast<const char*>(family)) == familyKey(wanted.c_str()))
                return true;
    return false;
}
} // namespace

FontconfigLookup::~FontconfigLookup()
{
    if (_config)
        FcConfigDestroy(_config);
}

std::string FontconfigLookup::findFontFile(const std::string& filename, std::string& failure)
{
    const std::string family = osgDB::getStrippedName(filename);
    if (family.empty() || !isFontFileName(filename))
        return {};

    std::lock_guard<std::mutex> lock(_mutex);
    if (!_configLoaded) {
        _configLoaded = true;
        _shortage = posix::descriptorShortage(descriptorsNeeded);
        if (_shortage.empty())
            _config = FcInitLoadConfigAndFonts();
    }
    if (!_shortage.empty()) {
        failure = "cannot look up the font '" + filename + "' with fontconfig: " + _shortage;
        return {};
    }
    if (!_config)
        return {};

    // Built by hand rather than parsed: a name like "Foo-Bold" is not "family-size".
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(_config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    const std::vector<std::string> families = strongFamilies(pattern);

    std::string path;
    FcResult result = FcResultNoMatch;
    if (FcPattern* font = FcFontMatch(_config, pattern, &result)) {
        FcChar8* file = nullptr;
        if (result == FcResultMatch && matchesOneOf(font, families) &&
            FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch &&
            osgDB::isAbsolutePath(reinterpret_cast<const char*>(file)) &&
            osgDB::fileExists(reinterpret_cast<const char*>(file)))
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(font);
    }
    FcPatternDestroy(pattern);
    return path;
}

} // namespace platform::fonts
