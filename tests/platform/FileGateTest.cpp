// osgDB's reads and lookups through the gate, with a stand-in for the system's
// fonts and a stand-in font reader: only fonts the gate found are read, every
// other read is refused before osgDB could search or load a plugin for it.

#include "FileGate.h"

#include <gtest/gtest.h>

#include <osg/Shader>
#include <osgDB/FileUtils>
#include <osgDB/ReadFile>
#include <osgDB/Registry>
#include <osgText/Font>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using ReadResult = osgDB::ReaderWriter::ReadResult;

const std::string systemArial = "/system/fonts/LiberationSans-Regular.ttf";

// Reads any .ttf it is handed as a font of its own, and records the names.
class FontReaderStandIn : public osgDB::ReaderWriter {
public:
    FontReaderStandIn() { supportsExtension("ttf", "stand-in fonts"); }
    const char* className() const override { return "FontReaderStandIn"; }
    ReadResult readObject(const std::string& file, const Options*) const override
    {
        read.push_back(file);
        return ReadResult(font.get());
    }
    mutable std::vector<std::string> read;
    osg::ref_ptr<osgText::Font> font = new osgText::Font;
};

// Each test installs a gate whose system has only arial.ttf, and a font reader.
class FileGateTest : public testing::Test {
protected:
    void SetUp() override
    {
        _gate = new platform::FileGate([this](const std::string& name, std::string&) {
            asked.push_back(name);
            return name == "arial.ttf" ? systemArial : std::string();
        });
        osgDB::Registry* registry = osgDB::Registry::instance();
        registry->setFindFileCallback(_gate.get());
        registry->setReadFileCallback(_gate.get());
        registry->addReaderWriter(reader.get());
    }

    void TearDown() override
    {
        osgDB::Registry* registry = osgDB::Registry::instance();
        registry->removeReaderWriter(reader.get());
        registry->setFindFileCallback(nullptr);
        registry->setReadFileCallback(nullptr);
    }

    std::vector<std::string> asked;
    osg::ref_ptr<FontReaderStandIn> reader = new FontReaderStandIn;

private:
    osg::ref_ptr<platform::FileGate> _gate;
};

struct LookupCase {
    const char* name;
    const char* filename;
    std::string found;
};

void PrintTo(const LookupCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileGateLookups : public FileGateTest, public testing::WithParamInterface<LookupCase> {};

TEST_P(FileGateLookups, findOnlyTheSystemsFonts)
{
    EXPECT_EQ(osgDB::findDataFile(GetParam().filename), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileGateLookups,
    testing::Values(
        LookupCase{"font", "arial.ttf", systemArial},
        // The system is asked for the file's name, wherever it was said to be.
        LookupCase{"fontUnderAFolder", "fonts/arial.ttf", systemArial},
        LookupCase{"fontInTheCurrentDirectory", "./arial.ttf", systemArial},
        // Its own name, so that the text library searches no folder itself.
        LookupCase{"fontTheSystemLacks", "nosuchfont.ttf", "nosuchfont.ttf"},
        // The text library's shaders, and names plugins are loaded for.
        LookupCase{"shader", "shaders/osgText_Text.frag", ""},
        LookupCase{"image", "overlay.png", ""},
        LookupCase{"empty", "", ""}),
    testing::PrintToStringParamName());

TEST_F(FileGateTest, aFontItFoundIsReadByTheRegisteredReader)
{
    osg::ref_ptr<osgText::Font> font = osgText::readRefFontFile("arial.ttf");
    EXPECT_EQ(font.get(), reader->font.get());
    EXPECT_EQ(reader->read, std::vector<std::string>{systemArial});
}

TEST_F(FileGateTest, aFontItDidNotFindIsTheDefaultFontAndNothingIsRead)
{
    // The text library's own guesses, after the gate found nothing.
    for (const char* name : {"nosuchfont.ttf", "./arial.ttf", "/elsewhere/arial.ttf", "C:/windows/fonts/arial.ttf"}) {
        SCOPED_TRACE(name);
        ReadResult result = osgDB::Registry::instance()->readObject(name, nullptr);
        ASSERT_TRUE(result.success());
        EXPECT_EQ(result.getObject(), osgText::Font::getDefaultFont().get());
    }
    EXPECT_TRUE(reader->read.empty());
}

TEST_F(FileGateTest, everyOtherReadIsRefused)
{
    osgDB::Registry* registry = osgDB::Registry::instance();
    std::map<std::string, ReadResult> results = {
        {"object", registry->readObject("scene.osgt", nullptr)},
        {"image", registry->readImage("overlay.png", nullptr)},
        {"height field", registry->readHeightField("terrain.dem", nullptr)},
        {"node", registry->readNode("model.osgb", nullptr)},
        {"shader", registry->readShader("shaders/osgText_Text.vert", nullptr)},
        {"script", registry->readScript("startup.lua", nullptr)},
        {"archive", registry->openArchive("data.osga", osgDB::ReaderWriter::READ, 4096, nullptr)},
    };
    for (auto& [kind, result] : results) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(result.success());
        EXPECT_EQ(result.getObject(), nullptr);
    }
    // No font name among them: the system was never asked.
    EXPECT_TRUE(asked.empty());
}

TEST_F(FileGateTest, aRefusedShaderLeavesTheBuiltInOne)
{
    osg::ref_ptr<osg::Shader> shader =
        osgDB::readRefShaderFileWithFallback(osg::Shader::FRAGMENT, "shaders/osgText_Text.frag", "void main() {}");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->getShaderSource(), "void main() {}");
}

TEST_F(FileGateTest, librariesAreFoundByAbsoluteNameOnly)
{
    osgDB::Registry* registry = osgDB::Registry::instance();
    EXPECT_EQ(registry->findLibraryFile("osgPlugins-3.6.5/osgdb_glsl.so", nullptr, osgDB::CASE_SENSITIVE), "");
    EXPECT_EQ(registry->findLibraryFile("osgdb_glsl.so", nullptr, osgDB::CASE_SENSITIVE), "");
    EXPECT_EQ(registry->findLibraryFile("/usr/lib/osgPlugins-3.6.5/osgdb_freetype.so", nullptr, osgDB::CASE_SENSITIVE),
              "/usr/lib/osgPlugins-3.6.5/osgdb_freetype.so");
}

} // namespace
