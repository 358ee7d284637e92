// The font lookup with the system's fonts: fontconfig's file for the family a
// font file name stands for, unrelated fallbacks refused, the freetype plugin
// loading what it returns, and no font file read from anywhere else.

#include "FindText.h"

#include <Hud.h>
#include <KbmCB.h>
#include <Process.h>
#include "FontconfigLookup.h"
#include "StderrCapture.h"
#include <platform/FileAccess.h>

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <osg/Notify>
#include <osgDB/FileUtils>
#include <osgDB/Registry>
#include <osgText/Font>
#include <osgText/Text>

#include <fstream>
#include <cstdlib>
#include <ostream>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The family names fontconfig reads from the font file itself.
std::vector<std::string> familiesInFile(const std::string& path)
{
    std::vector<std::string> families;
    int count = 0;
    FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count);
    if (!pattern)
        return families;
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        families.emplace_back(reinterpret_cast<const char*>(family));
    FcPatternDestroy(pattern);
    return families;
}

bool hasFamily(const std::string& path, const std::string& family)
{
    for (const std::string& f : familiesInFile(path))
        if (f == family)
            return true;
    return false;
}

// Collects what OSG would print at its default notify level.
struct NotifyRecorder : osg::NotifyHandler {
    std::string text;
    void notify(osg::NotifySeverity severity, const char* message) override
    {
        if (severity <= osg::NOTICE)
            text += message;
    }
};

// Each test starts with no find-file or read-file callback, an empty font cache and the data
// path it found, and leaves them so.
class FontLookupTest : public testing::Test {
protected:
    void SetUp() override
    {
        osgDB::Registry::instance()->setFindFileCallback(nullptr);
        osgDB::Registry::instance()->setReadFileCallback(nullptr);
        osgDB::Registry::instance()->clearObjectCache();
        _dataPath = osgDB::getDataFilePathList();
        _previousHandler = osg::getNotifyHandler();
        _recorder = new NotifyRecorder;
        osg::setNotifyHandler(_recorder.get());
    }

    void TearDown() override
    {
        osg::setNotifyHandler(_previousHandler.get());
        osgDB::Registry::instance()->setFindFileCallback(nullptr);
        osgDB::Registry::instance()->setReadFileCallback(nullptr);
        osgDB::Registry::instance()->clearObjectCache();
        osgDB::setDataFilePathList(_dataPath);
    }

    std::string printed() const { return _recorder->text; }

    // The file fontconfig itself names for a family, to compare against.
    static std::string fontconfigFileFor(const char* family)
    {
        std::string path;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        if (FcPattern* font = FcFontMatch(nullptr, pattern, &result)) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch)
                path = reinterpret_cast<const char*>(file);
            FcPatternDestroy(font);
        }
        FcPatternDestroy(pattern);
        return path;
    }

private:
    osgDB::FilePathList _dataPath;
    osg::ref_ptr<osg::NotifyHandler> _previousHandler;
    osg::ref_ptr<NotifyRecorder> _recorder;
};

struct NameCase {
    const char* name;
    const char* filename;
    // The family of the file the lookup must return; nullptr: it must return nothing.
    const char* family;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class FontLookupNames : public FontLookupTest, public testing::WithParamInterface<NameCase> {};

TEST_P(FontLookupNames, returnsTheFamilysFileOrNothing)
{
    const NameCase& c = GetParam();
    platform::fonts::FontconfigLookup lookup;
    std::string failure;
    const std::string found = lookup.findFontFile(c.filename, failure);
    EXPECT_EQ(failure, "");
    if (!c.family) {
        EXPECT_EQ(found, "");
        return;
    }
    ASSERT_NE(found, "");
    EXPECT_TRUE(osgDB::fileExists(found)) << found;
    EXPECT_TRUE(hasFamily(found, c.family)) << found;
}

INSTANTIATE_TEST_SUITE_P(
    Names, FontLookupNames,
    testing::Values(
        // fontconfig's metric-compatible alias for Arial (Liberation 2).
        NameCase{"arial", "arial.ttf", "Liberation Sans"},
        NameCase{"upperCase", "ARIAL.TTF", "Liberation Sans"},
        NameCase{"otfExtension", "arial.otf", "Liberation Sans"},
        // Families compare as fontconfig compares them, blanks aside.
        NameCase{"familyWithoutBlanks", "LiberationMono.ttf", "Liberation Mono"},
        // fontconfig falls back to its default sans for a family it lacks: refused.
        NameCase{"unknownFamily", "nosuchfontfamily.ttf", nullptr},
        // Only font file names go to fontconfig.
        NameCase{"notAFontExtension", "arial.png", nullptr},
        NameCase{"noExtension", "arial", nullptr},
        NameCase{"empty", "", nullptr}),
    testing::PrintToStringParamName());

TEST_F(FontLookupTest, arialIsTheFileFontconfigMatchesToArial)
{
    platform::fonts::FontconfigLookup lookup;
    std::string failure;
    EXPECT_EQ(lookup.findFontFile("arial.ttf", failure), fontconfigFileFor("arial"));
    EXPECT_EQ(failure, "");
}

// Leaves this process exactly `free` more descriptors while it lives: the soft
// limit lowered, every number below it taken but `free`; then gives them back.
class FewDescriptors {
public:
    static constexpr rlim_t limit = 64;

    explicit FewDescriptors(int free)
    {
        getrlimit(RLIMIT_NOFILE, &_previous);
        rlimit lowered = _previous;
        lowered.rlim_cur = limit;
        _lowered = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            _held.push_back(fd);
        for (int i = 0; i < free && !_held.empty(); ++i) {
            close(_held.back());
            _held.pop_back();
        }
    }
    ~FewDescriptors()
    {
        for (int fd : _held)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &_previous);
    }
    FewDescriptors(const FewDescriptors&) = delete;
    FewDescriptors& operator=(const FewDescriptors&) = delete;

    bool lowered() const { return _lowered; }

private:
    rlimit _previous{};
    bool _lowered = false;
    std::vector<int> _held;
};

struct ShortageCase {
    const char* name;
    int free;
    const char* failure; // empty: the lookup finds fontconfig's file
};

void PrintTo(const ShortageCase& c, std::ostream* os)
{
    *os << c.name;
}

class FontLookupDescriptors : public FontLookupTest, public testing::WithParamInterface<ShortageCase> {};

// Too few descriptors: fontconfig would skip the files it cannot open and
// match another font, or print "Fontconfig error: Cannot load default config
// file"; it is not asked, and the failure says why. With enough it finds the
// font it finds with plenty, and says nothing.
TEST_P(FontLookupDescriptors, tooFewAreSaidAndEnoughFindTheFont)
{
    const ShortageCase& c = GetParam();
    const std::string expected = fontconfigFileFor("arial");
    ASSERT_NE(expected, "");
    std::string found, failure, written;
    {
        platform::posix::StderrCapture capture;
        ASSERT_TRUE(capture.capturing());
        {
            FewDescriptors few(c.free);
            ASSERT_TRUE(few.lowered());
            platform::fonts::FontconfigLookup lookup;
            found = lookup.findFontFile("arial.ttf", failure);
        }
        written = capture.text();
    }
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(found, *c.failure ? std::string() : expected);
    EXPECT_EQ(written, "") << "printed on stderr";
    EXPECT_EQ(printed(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FontLookupDescriptors,
    testing::Values(ShortageCase{"none", 0,
                                 "cannot look up the font 'arial.ttf' with fontconfig: no file descriptor left (this "
                                 "process may open 64)"},
                    ShortageCase{"three", 3,
                                 "cannot look up the font 'arial.ttf' with fontconfig: only 3 file descriptors left "
                                 "(this process may open 64)"},
                    ShortageCase{"enough", 4, ""}),
    testing::PrintToStringParamName());

TEST_F(FontLookupTest, installedLookupFeedsTheFreetypePlugin)
{
    platform::installFileAccess();
    const std::string found = osgDB::findDataFile("arial.ttf");
    ASSERT_TRUE(hasFamily(found, "Liberation Sans")) << found;

    osg::ref_ptr<osgText::Font> font = osgText::readRefFontFile("arial.ttf");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getFileName(), found);
    EXPECT_NE(font.get(), osgText::Font::getDefaultFont().get());
    EXPECT_EQ(printed(), "");
}

TEST_F(FontLookupTest, overlayTextGetsTheLookedUpFont)
{
    platform::installFileAccess();
    Producer::ref_ptr<KbmCB> kbm = new KbmCB;
    double rate = 60.0;
    osg::ref_ptr<Hud> hud = new Hud(kbm.get(), &rate);

    osgText::Text* text = findText(hud.get());
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->getFont(), nullptr);
    EXPECT_TRUE(hasFamily(text->getFont()->getFileName(), "Liberation Sans"))
        << text->getFont()->getFileName();
    EXPECT_EQ(printed(), "");
}

TEST_F(FontLookupTest, aFontNamedSoOnTheDataPathOrInTheCurrentDirectoryIsNeverRead)
{
    // A different font under the name asked for, where osgDB and osgText look
    // by default, so that a read of it is plain to see.
    const std::string directory = testsupport::scratchDirectory() + "/planted-font-" + std::to_string(getpid());
    mkdir(directory.c_str(), 0755);
    mkdir((directory + "/fonts").c_str(), 0755);
    const std::string source = fontconfigFileFor("DejaVu Sans");
    ASSERT_TRUE(hasFamily(source, "DejaVu Sans")) << source;
    for (const char* name : {"/arial.ttf", "/fonts/arial.ttf"}) {
        std::ifstream in(source, std::ios::binary);
        std::ofstream out(directory + name, std::ios::binary);
        out << in.rdbuf();
    }
    osgDB::getDataFilePathList().push_front(directory);
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(directory.c_str()), 0);

    platform::installFileAccess();
    const std::string found = osgDB::findDataFile("arial.ttf");
    osg::ref_ptr<osgText::Font> font = osgText::readRefFontFile("arial.ttf");
    EXPECT_EQ(chdir(previous), 0);
    free(previous);

    EXPECT_TRUE(hasFamily(found, "Liberation Sans")) << found;
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getFileName(), found);
    EXPECT_EQ(printed(), "");
}

} // namespace
