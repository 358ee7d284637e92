// The font lookup where fontconfig knows no fonts at all (FONTCONFIG_FILE names
// an empty configuration, set before anything in this binary asks fontconfig):
// nothing is returned, the text keeps the library's default font, nothing breaks.

#include "FindText.h"
#include "UpdateTraversal.h"

#include <Hud.h>
#include <KbmCB.h>
#include <Process.h>
#include "FontconfigLookup.h"
#include <platform/FileAccess.h>

#include <gtest/gtest.h>

#include <osg/Notify>
#include <osgDB/Registry>
#include <osgText/Font>
#include <osgText/Text>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Before main: osgText keeps the first fontconfig configuration it loads.
const bool emptyFontconfig = [] {
    const std::string config =
        testsupport::scratchDirectory() + "/no-fonts-" + std::to_string(getpid()) + ".conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                             "<fontconfig></fontconfig>\n";
    return setenv("FONTCONFIG_FILE", config.c_str(), 1) == 0;
}();

struct NotifyRecorder : osg::NotifyHandler {
    std::string text;
    void notify(osg::NotifySeverity severity, const char* message) override
    {
        if (severity <= osg::NOTICE)
            text += message;
    }
};

TEST(FontLookupWithoutFonts, returnsNothingAndSaysNothing)
{
    ASSERT_TRUE(emptyFontconfig);
    osg::ref_ptr<NotifyRecorder> recorder = new NotifyRecorder;
    osg::ref_ptr<osg::NotifyHandler> previous = osg::getNotifyHandler();
    osg::setNotifyHandler(recorder.get());

    platform::fonts::FontconfigLookup lookup;
    for (const char* name : {"arial.ttf", "nosuchfontfamily.ttf", "fonts/arial.ttf"}) {
        SCOPED_TRACE(name);
        std::string failure;
        EXPECT_EQ(lookup.findFontFile(name, failure), "");
        EXPECT_EQ(failure, "");
    }
    osg::setNotifyHandler(previous.get());
    EXPECT_EQ(recorder->text, "");
}

TEST(FontLookupWithoutFonts, overlayKeepsTheDefaultFontAndRunsOn)
{
    ASSERT_TRUE(emptyFontconfig);
    platform::installFileAccess();
    osg::ref_ptr<NotifyRecorder> recorder = new NotifyRecorder;
    osg::ref_ptr<osg::NotifyHandler> previous = osg::getNotifyHandler();
    osg::setNotifyHandler(recorder.get());
    Producer::ref_ptr<KbmCB> kbm = new KbmCB;
    kbm->showFrameRate.store(true);
    double rate = 60.0;
    osg::ref_ptr<Hud> hud = new Hud(kbm.get(), &rate);

    osgText::Text* text = findText(hud.get());
    ASSERT_NE(text, nullptr);
    // No font of its own: the text draws with osgText's built-in default, and
    // nobody reports the file that could not be read.
    EXPECT_EQ(text->getFont(), osgText::Font::getDefaultFont().get());
    EXPECT_EQ(recorder->text, "");

    for (unsigned int frame = 1; frame <= 3; ++frame)
        updateAt(hud.get(), frame, frame / 60.0);
    EXPECT_EQ(text->getText().createUTF8EncodedString(), "60.0 Hz");
    // The default font's glyphs give the text an extent.
    EXPECT_GT(text->getBoundingBox().xMax(), text->getBoundingBox().xMin());
    osg::setNotifyHandler(previous.get());
    osgDB::Registry::instance()->setFindFileCallback(nullptr);
    osgDB::Registry::instance()->setReadFileCallback(nullptr);
}

} // namespace
