// The frame-rate overlay: its subgraph and text settings, the switch following
// the user's request while updates still reach the text, and the rate's text.

#include "UpdateTraversal.h"

#include <Hud.h>
#include <KbmCB.h>

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/Projection>
#include <osgText/Text3D>

#include <limits>
#include <ostream>
#include <string>

namespace {

// Takes the common base class so that a Text and a Text3D can be read alike, and gives UTF-8 so
// that the result compares directly with narrow literals.
std::string textOf(const osgText::TextBase* text)
{
    return text->getText().createUTF8EncodedString();
}

// An overlay as main builds it, with the parts a test looks at.
struct Overlay {
    Producer::ref_ptr<KbmCB> kbm = new KbmCB;
    double rate = 0.0;
    // Has to come after kbm and rate, because members are initialised in order and the Hud is
    // given both. It reads rate through the pointer for as long as it lives, so an Overlay must
    // not be copied: the copy's hud would still follow the first one's rate.
    osg::ref_ptr<Hud> hud = new Hud(kbm.get(), &rate);

    osg::Projection* projection() const
    {
        // Each accessor builds on the one above it and gives nullptr for a wrong child count as
        // well as a wrong type. A text() that is not null therefore vouches for the whole chain,
        // and a wrong graph ends in a failed assertion instead of a null dereference.
        return hud->getNumChildren() == 1 ? dynamic_cast<osg::Projection*>(hud->getChild(0)) : nullptr;
    }
    osg::MatrixTransform* transform() const
    {
        osg::Projection* p = projection();
        return p && p->getNumChildren() == 1 ? dynamic_cast<osg::MatrixTransform*>(p->getChild(0)) : nullptr;
    }
    osg::Geode* geode() const
    {
        osg::MatrixTransform* t = transform();
        return t && t->getNumChildren() == 1 ? dynamic_cast<osg::Geode*>(t->getChild(0)) : nullptr;
    }
    osgText::Text* text() const
    {
        osg::Geode* g = geode();
        return g && g->getNumDrawables() == 1 ? dynamic_cast<osgText::Text*>(g->getDrawable(0)) : nullptr;
    }
};

TEST(Hud, isASwitchOverAProjectionOverAnAbsoluteTransformOverTheText)
{
    Overlay overlay;
    ASSERT_EQ(overlay.hud->getNumChildren(), 1u);
    ASSERT_NE(overlay.projection(), nullptr);
    // Maps the unit square onto the whole viewport, so the text's position and height are
    // fractions of it, whatever the window's size.
    EXPECT_EQ(overlay.projection()->getMatrix(), osg::Matrixd::ortho2D(0.0, 1.0, 0.0, 1.0));
    ASSERT_NE(overlay.transform(), nullptr);
    // An absolute frame ignores the matrices above it, the camera's view included. Together with
    // the identity matrix this keeps the overlay still while the scene's view moves.
    EXPECT_EQ(overlay.transform()->getReferenceFrame(), osg::Transform::ABSOLUTE_RF);
    EXPECT_TRUE(overlay.transform()->getMatrix().isIdentity());
    ASSERT_NE(overlay.geode(), nullptr);
    ASSERT_NE(overlay.text(), nullptr);

    // The two callbacks sit at opposite ends of the graph, so the text's callback runs only if the
    // switch's callback passes the traversal on.
    EXPECT_NE(dynamic_cast<Hud::HudSwitchCallback*>(overlay.hud->getUpdateCallback()), nullptr);
    EXPECT_NE(dynamic_cast<Hud::FrameRateUpdate*>(overlay.text()->getUpdateCallback()), nullptr);

    // No state of its own anywhere: the overlay draws with what the text brings.
    EXPECT_EQ(overlay.hud->getStateSet(), nullptr);
    EXPECT_EQ(overlay.projection()->getStateSet(), nullptr);
    EXPECT_EQ(overlay.transform()->getStateSet(), nullptr);
    EXPECT_EQ(overlay.geode()->getStateSet(), nullptr);
}

TEST(Hud, placesTheTextTopLeftAtItsSizeAndResolution)
{
    Overlay overlay;
    osgText::Text* text = overlay.text();
    ASSERT_NE(text, nullptr);
    // In the projection's unit square this is 1% in from the left and 95% of the way up; the
    // height below is 1.5% of the viewport's height.
    EXPECT_EQ(text->getPosition(), osg::Vec3(0.01f, 0.95f, 0.0f));
    EXPECT_FLOAT_EQ(text->getCharacterHeight(), 0.015f);
    EXPECT_FLOAT_EQ(text->getCharacterAspectRatio(), 1.0f);
    EXPECT_EQ(text->getFontWidth(), 100u);
    EXPECT_EQ(text->getFontHeight(), 100u);

    // Everything else as a fresh text with the same font has it.
    osg::ref_ptr<osgText::Text> fresh = new osgText::Text;
    // Sharing the font leaves only the settings made on the overlay's text as a possible
    // difference between the two.
    fresh->setFont(text->getFont());
    EXPECT_EQ(text->getColor(), fresh->getColor());
    EXPECT_EQ(text->getAlignment(), fresh->getAlignment());
    EXPECT_EQ(text->getAxisAlignment(), fresh->getAxisAlignment());
    EXPECT_EQ(text->getLayout(), fresh->getLayout());
    EXPECT_EQ(text->getCharacterSizeMode(), fresh->getCharacterSizeMode());
    EXPECT_EQ(text->getBackdropType(), fresh->getBackdropType());
}

TEST(Hud, switchFollowsTheRequestAtEveryUpdate)
{
    Overlay overlay;
    // Added children start visible; the first update must hide the overlay.
    ASSERT_TRUE(overlay.hud->getValue(0));
    // Covers both changes and a repeated request. A callback that toggled instead of following
    // would pass the first two frames and then hide the overlay at the third, where true is asked
    // for again.
    const bool requests[] = {false, true, true, false, true};
    unsigned int frame = 1;
    for (bool shown : requests) {
        SCOPED_TRACE("frame " + std::to_string(frame) + ", showFrameRate " + std::to_string(shown));
        overlay.kbm->showFrameRate.store(shown);
        updateAt(overlay.hud.get(), frame, frame / 60.0);
        EXPECT_EQ(overlay.hud->getValue(0), shown);
        ++frame;
    }
}

// An osg::Switch hands an active-children traversal only to children that are switched on. The
// hidden frames are thus the demanding ones: the text must change although its branch is not
// drawn.
TEST(Hud, updatesReachTheTextWhetherShownOrHidden)
{
    Overlay overlay;
    ASSERT_NE(overlay.text(), nullptr);
    // The rate differs in each frame so that a stale text is noticed: if the hidden third frame
    // missed its update, the text would still read "120.0 Hz" instead of "30.0 Hz".
    const struct {
        bool shown;
        double rate;
        const char* text;
    } frames[] = {{false, 59.94, "59.9 Hz"}, {true, 120.0, "120.0 Hz"}, {false, 30.0, "30.0 Hz"}};
    unsigned int frame = 1;
    for (const auto& f : frames) {
        SCOPED_TRACE(f.text);
        overlay.kbm->showFrameRate.store(f.shown);
        overlay.rate = f.rate;
        updateAt(overlay.hud.get(), frame, frame / 60.0);
        ++frame;
        EXPECT_EQ(textOf(overlay.text()), f.text);
    }
}

// A node with an update callback that counts the traversals reaching it.
struct Counter : osg::NodeCallback {
    int count = 0;
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override
    {
        ++count;
        // Runs a further nested callback if there is one, otherwise visits the node's children.
        // Without it, a counter nested in another callback would end the traversal and the child's
        // counter would stay at 0.
        traverse(node, nv);
    }
};

// On the plain group there is no switch value to set, so the callback has to cope with a node of
// another type and still pass the traversal on.
TEST(HudSwitchCallback, traversesOnToChildrenAndNestedCallbacksForAnyNode)
{
    Producer::ref_ptr<KbmCB> kbm = new KbmCB;
    kbm->showFrameRate.store(true);

    const struct {
        const char* name;
        osg::ref_ptr<osg::Group> node;
    } nodes[] = {{"switch", new osg::Switch}, {"plain group", new osg::Group}};
    for (const auto& n : nodes) {
        SCOPED_TRACE(n.name);
        // Both counters are made anew for each node, so the expected counts do not add up over the
        // loop.
        osg::ref_ptr<Counter> child = new Counter;
        osg::ref_ptr<osg::Node> leaf = new osg::Node;
        leaf->setUpdateCallback(child.get());
        n.node->addChild(leaf.get());
        osg::ref_ptr<Counter> nested = new Counter;
        osg::ref_ptr<Hud::HudSwitchCallback> callback = new Hud::HudSwitchCallback(kbm.get());
        callback->addNestedCallback(nested.get());
        n.node->setUpdateCallback(callback.get());

        updateAt(n.node.get(), 1, 0.0);
        // Exactly one visit each rules out two mistakes: visiting the children directly would
        // bypass the nested counter and leave it at 0, and doing that as well as running the
        // nested callback would bring the child to 2.
        EXPECT_EQ(nested->count, 1);
        EXPECT_EQ(child->count, 1);
    }
}

TEST(HudSwitchCallback, keepsTheControlStateAliveWhileItIsHeld)
{
    Producer::ref_ptr<KbmCB> kbm = new KbmCB;
    {
        osg::ref_ptr<Hud::HudSwitchCallback> callback = new Hud::HudSwitchCallback(kbm.get());
        // One reference is this test's own and one is the callback's. A raw pointer in the
        // callback would leave the count at 1 here, and a reference never released would leave it
        // at 2 after the block.
        EXPECT_EQ(kbm->referenceCount(), 2);
    }
    EXPECT_EQ(kbm->referenceCount(), 1);
}

struct RateCase {
    const char* name;
    double rate;
    const char* text;
};

// PrintToStringParamName builds the test names from this output, so each name must be unique and
// consist of letters, digits and underscores only.
void PrintTo(const RateCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameRateUpdateText : public testing::TestWithParam<RateCase> {};

TEST_P(FrameRateUpdateText, showsTheRateWithOneDecimal)
{
    double rate = GetParam().rate;
    osg::ref_ptr<Hud::FrameRateUpdate> callback = new Hud::FrameRateUpdate(&rate);
    osg::ref_ptr<osgText::Text> text = new osgText::Text;
    // Starts from a text that no case expects, so an update that did nothing would fail.
    text->setText("before");
    // There is no visitor here, so the callback has to manage with the drawable alone.
    callback->update(nullptr, text.get());
    EXPECT_EQ(textOf(text.get()), GetParam().text);
}

// The number has one decimal and is padded on the left to four characters: 7.04 gives " 7.0" and
// infinity " inf", while -5.0 already fills the width. Four is a minimum, so 10000.0 keeps all
// seven characters. Rounding carries into the whole part, as 59.96 becomes 60.0.
INSTANTIATE_TEST_SUITE_P(Rates, FrameRateUpdateText,
                         testing::Values(RateCase{"ntsc", 59.94, "59.9 Hz"},
                                         RateCase{"threeDigits", 120.0, "120.0 Hz"},
                                         RateCase{"paddedToFour", 7.04, " 7.0 Hz"},
                                         RateCase{"zero", 0.0, " 0.0 Hz"},
                                         RateCase{"fiveDigits", 10000.0, "10000.0 Hz"},
                                         RateCase{"negative", -5.0, "-5.0 Hz"},
                                         RateCase{"roundsHalfUpPastNine", 59.96, "60.0 Hz"},
                                         RateCase{"infinite", std::numeric_limits<double>::infinity(), " inf Hz"}),
                         testing::PrintToStringParamName());

TEST(FrameRateUpdate, readsTheRateAfreshAtEveryCall)
{
    double rate = 50.0;
    osg::ref_ptr<Hud::FrameRateUpdate> callback = new Hud::FrameRateUpdate(&rate);
    osg::ref_ptr<osgText::Text> text = new osgText::Text;
    // The repeated 75.5 must leave the text as it was, and the drop to 1.0 must replace the whole
    // string, padding included.
    const struct {
        double rate;
        const char* text;
    } calls[] = {{50.0, "50.0 Hz"}, {75.5, "75.5 Hz"}, {75.5, "75.5 Hz"}, {1.0, " 1.0 Hz"}};
    for (const auto& call : calls) {
        rate = call.rate;
        callback->update(nullptr, text.get());
        EXPECT_EQ(textOf(text.get()), call.text);
    }
}

// The callback is handed a drawable of any kind. Text3D shares TextBase with Text without being a
// Text, so a check for the base class alone would let it through and overwrite "keep".
TEST(FrameRateUpdate, leavesOtherDrawablesAlone)
{
    double rate = 60.0;
    osg::ref_ptr<Hud::FrameRateUpdate> callback = new Hud::FrameRateUpdate(&rate);

    // Text of another kind keeps its own string.
    osg::ref_ptr<osgText::Text3D> text3D = new osgText::Text3D;
    text3D->setText("keep");
    callback->update(nullptr, text3D.get());
    EXPECT_EQ(textOf(text3D.get()), "keep");

    // A geometry keeps what it holds.
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array(2);
    geometry->setVertexArray(vertices.get());
    callback->update(nullptr, geometry.get());
    EXPECT_EQ(geometry->getVertexArray(), vertices.get());
    EXPECT_EQ(vertices->size(), 2u);
    EXPECT_EQ(geometry->getNumPrimitiveSets(), 0u);
}

TEST(Hud, textShowsTheRateWrittenInTheSameFrame)
{
    Overlay overlay;
    ASSERT_NE(overlay.text(), nullptr);
    // Overlay starts with a rate of 0.0, so a text lagging one frame behind would show " 0.0 Hz"
    // in the first frame and "50.0 Hz" in the second.
    const struct {
        double rate;
        const char* text;
    } frames[] = {{50.0, "50.0 Hz"}, {75.5, "75.5 Hz"}, {144.0, "144.0 Hz"}};
    unsigned int frame = 1;
    for (const auto& f : frames) {
        // As the frame loop does: measure, then update.
        overlay.rate = f.rate;
        updateAt(overlay.hud.get(), frame, frame / 60.0);
        ++frame;
        EXPECT_EQ(textOf(overlay.text()), f.text);
    }
}

} // namespace
