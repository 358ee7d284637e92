// The rotating line's geometry and state, how it presents itself as a plain
// geometry, the subgraph addRotatingLine builds, and the turn between updates.

#include "UpdateTraversal.h"

#include <Line.h>

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/PolygonMode>
#include <osgUtil/TransformCallback>

#include <cmath>
#include <ostream>
#include <string>

namespace {

// What the picture depends on, not the numbers Line.cpp writes: a vertical
// segment one unit off the axis, from z = -1 up to z = 1, on the side of the
// axis that faces the eye at (0, -2, 0) before the first turn.
TEST(Line, isAVerticalSegmentOneUnitOffTheAxisFacingTheEye)
{
    osg::ref_ptr<Line> line = new Line;
    auto* vertices = dynamic_cast<osg::Vec3Array*>(line->getVertexArray());
    ASSERT_NE(vertices, nullptr);
    ASSERT_EQ(vertices->size(), 2u);
    const osg::Vec3& bottom = (*vertices)[0];
    const osg::Vec3& top = (*vertices)[1];
    // The ends must agree exactly, or the segment would lean and sweep a cone instead of a
    // cylinder as it turns. The distance from the axis is computed, so it is compared with a
    // tolerance.
    EXPECT_EQ(bottom.x(), top.x());
    EXPECT_EQ(bottom.y(), top.y());
    EXPECT_FLOAT_EQ(std::hypot(bottom.x(), bottom.y()), 1.0f);
    EXPECT_EQ(bottom.z(), -1.0f);
    EXPECT_EQ(top.z(), 1.0f);
    // With the unit distance checked above, x = 0 and a negative y leave only y = -1, which puts
    // the bottom end at (0, -1, -1).
    EXPECT_EQ(bottom.x(), 0.0f);
    EXPECT_LT(bottom.y(), 0.0f);
}

TEST(Line, isOneWhiteColourBoundOverall)
{
    osg::ref_ptr<Line> line = new Line;
    auto* colours = dynamic_cast<osg::Vec4Array*>(line->getColorArray());
    ASSERT_NE(colours, nullptr);
    // Overall binding takes one colour for the whole geometry, so the array needs one entry
    // however many vertices there are.
    ASSERT_EQ(colours->size(), 1u);
    EXPECT_EQ((*colours)[0], osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(line->getColorBinding(), osg::Geometry::BIND_OVERALL);
}

TEST(Line, drawsItsVerticesAsOneLineSegment)
{
    osg::ref_ptr<Line> line = new Line;
    ASSERT_EQ(line->getNumPrimitiveSets(), 1u);
    auto* draw = dynamic_cast<osg::DrawArrays*>(line->getPrimitiveSet(0));
    ASSERT_NE(draw, nullptr);
    // GL_LINES is a plain integer macro while getMode returns an unsigned GLenum; the cast keeps
    // the comparison between like types.
    EXPECT_EQ(draw->getMode(), static_cast<GLenum>(GL_LINES));
    EXPECT_EQ(draw->getFirst(), 0);
    // GL_LINES consumes vertices in pairs, so two vertices make one segment. Tying the count to
    // the array also ensures that the draw neither drops a vertex nor reads past the end.
    EXPECT_EQ(static_cast<unsigned>(draw->getCount()), line->getVertexArray()->getNumElements());
}

TEST(Line, isUnlitWithBackFacesAsLinesOverTheGlobalDefaults)
{
    osg::ref_ptr<Line> line = new Line;
    const osg::StateSet* state = line->getStateSet();
    ASSERT_NE(state, nullptr);

    // getMode answers INHERIT for a mode the set does not hold, so OFF means that the line
    // switches lighting off itself instead of taking what its parents have.
    EXPECT_EQ(state->getMode(GL_LIGHTING), osg::StateAttribute::OFF);

    // The pair holds the attribute and its override value; the pointer is null if the set has no
    // attribute of that type.
    const osg::StateSet::RefAttributePair* pair = state->getAttributePair(osg::StateAttribute::POLYGONMODE);
    ASSERT_NE(pair, nullptr);
    auto* polygonMode = dynamic_cast<const osg::PolygonMode*>(pair->first.get());
    ASSERT_NE(polygonMode, nullptr);
    EXPECT_EQ(polygonMode->getMode(osg::PolygonMode::BACK), osg::PolygonMode::LINE);

    // Everything the global defaults set must be there, unchanged.
    osg::ref_ptr<osg::StateSet> defaults = new osg::StateSet;
    // The comparison runs one way: each default must be found in the line's set with the same
    // value, while anything the line adds to them is allowed.
    defaults->setGlobalDefaults();
    for (const auto& mode : defaults->getModeList()) {
        SCOPED_TRACE("mode 0x" + std::to_string(mode.first));
        EXPECT_EQ(state->getMode(mode.first), mode.second);
    }
    // The list maps a type and member number to an attribute and its override value. That is why
    // the lookup uses both halves of the key, and the checks both halves of the value.
    for (const auto& attribute : defaults->getAttributeList()) {
        SCOPED_TRACE(std::string("attribute ") + attribute.second.first->className());
        const osg::StateSet::RefAttributePair* ours =
            state->getAttributePair(attribute.first.first, attribute.first.second);
        ASSERT_NE(ours, nullptr);
        // Compares by content, since the two state sets need not share the same attribute objects.
        EXPECT_EQ(ours->first->compare(*attribute.second.first), 0);
        EXPECT_EQ(ours->second, attribute.second.second);
    }
    EXPECT_EQ(state->getRenderingHint(), defaults->getRenderingHint());
}

TEST(Line, reportsItselfAndClonesAsAPlainGeometry)
{
    osg::ref_ptr<Line> line = new Line;
    EXPECT_STREQ(line->className(), "Geometry");
    EXPECT_STREQ(line->libraryName(), "osg");
    osg::ref_ptr<osg::Geometry> plain = new osg::Geometry;
    // The direction matters: the line is asked whether a plain geometry is of its kind, and a
    // class test against Line itself would say no.
    EXPECT_TRUE(line->isSameKindAs(plain.get()));

    osg::ref_ptr<osg::Object> copy = line->clone(osg::CopyOp::DEEP_COPY_ALL);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->className(), "Geometry");
    EXPECT_NE(dynamic_cast<osg::Geometry*>(copy.get()), nullptr);
    // Cloning gives the base class, so whatever only Line has is lost in the copy. The vertices
    // survive because they belong to the geometry.
    EXPECT_EQ(dynamic_cast<Line*>(copy.get()), nullptr);
    // The copy draws the same line.
    auto* copiedVertices = dynamic_cast<osg::Vec3Array*>(static_cast<osg::Geometry*>(copy.get())->getVertexArray());
    ASSERT_NE(copiedVertices, nullptr);
    EXPECT_EQ(copiedVertices->size(), 2u);

    osg::ref_ptr<osg::Object> empty = line->cloneType();
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty->className(), "Geometry");
    EXPECT_EQ(dynamic_cast<Line*>(empty.get()), nullptr);
}

// The root, the transform addRotatingLine hung on it, and the line under that.
struct RotatingLine {
    osg::ref_ptr<osg::Group> root = new osg::Group;
    // Borrowed from root, which keeps it alive. It stays null if the first child is missing or of
    // another type, so tests assert it before use.
    osg::MatrixTransform* transform = nullptr;

    RotatingLine()
    {
        addRotatingLine(root.get());
        // Asks for the child only when there is one, so that an empty root shows up as a failed
        // assertion in the test.
        if (root->getNumChildren() > 0)
            transform = dynamic_cast<osg::MatrixTransform*>(root->getChild(0));
    }
};

TEST(AddRotatingLine, hangsTheLineUnderATurningTransformUnderTheRoot)
{
    RotatingLine scene;
    ASSERT_EQ(scene.root->getNumChildren(), 1u);
    ASSERT_NE(scene.transform, nullptr);
    EXPECT_NE(dynamic_cast<osgUtil::TransformCallback*>(scene.transform->getUpdateCallback()), nullptr);
    EXPECT_EQ(scene.transform->getReferenceFrame(), osg::Transform::RELATIVE_RF);
    // Holds only before the first update traversal, since the callback then starts to turn the
    // matrix.
    EXPECT_TRUE(scene.transform->getMatrix().isIdentity());

    ASSERT_EQ(scene.transform->getNumChildren(), 1u);
    auto* geode = dynamic_cast<osg::Geode*>(scene.transform->getChild(0));
    ASSERT_NE(geode, nullptr);
    ASSERT_EQ(geode->getNumDrawables(), 1u);
    // Has to be a cast, because the line's className says "Geometry" and cannot tell it from a
    // plain one.
    EXPECT_NE(dynamic_cast<Line*>(geode->getDrawable(0)), nullptr);
}

TEST(AddRotatingLine, keepsWhatTheRootAlreadyHeld)
{
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::Node> earlier = new osg::Node;
    root->addChild(earlier.get());
    addRotatingLine(root.get());
    ASSERT_EQ(root->getNumChildren(), 2u);
    // The earlier child keeps index 0 and the transform is appended after it, so code that finds
    // children by index is not disturbed.
    EXPECT_EQ(root->getChild(0), earlier.get());
    EXPECT_NE(dynamic_cast<osg::MatrixTransform*>(root->getChild(1)), nullptr);
}

// t1 and t2 are the times in seconds of two successive updates; only their difference decides the
// expected turn.
struct TurnCase {
    const char* name;
    double t1;
    double t2;
};

void PrintTo(const TurnCase& c, std::ostream* os)
{
    *os << c.name;
}

class AddRotatingLineTurn : public testing::TestWithParam<TurnCase> {};

// Between two update traversals the transform turns by t2 - t1 radians about +z:
// the line's foot (0, -1, 0) goes to (sin d, -cos d, 0) relative to where it was.
TEST_P(AddRotatingLineTurn, turnsOneRadianPerSecondAboutPlusZ)
{
    const TurnCase& c = GetParam();
    RotatingLine scene;
    ASSERT_NE(scene.transform, nullptr);

    // This matrix is only a baseline: whatever the first update turned by cancels out when its
    // inverse is applied. The second update needs another frame number, because the callback turns
    // just once per traversal number.
    updateAt(scene.root.get(), 1, c.t1);
    const osg::Matrixd first = scene.transform->getMatrix();
    updateAt(scene.root.get(), 2, c.t2);
    const osg::Matrixd second = scene.transform->getMatrix();

    // OSG's row vectors: second = turn * first.
    const osg::Matrixd turn = second * osg::Matrixd::inverse(first);
    // Seconds serve directly as radians here, because the expected speed is one radian per second.
    const double d = c.t2 - c.t1;
    struct Mapping {
        osg::Vec3d from, to;
    };
    // Three independent directions pin down the rotation and its sense. For a quarter turn the
    // foot (0, -1, 0) goes to (1, 0, 0) and (1, 0, 0) to (0, 1, 0); turning the other way would
    // send the foot to (-1, 0, 0). The z axis must stay put.
    const Mapping mappings[] = {
        {{0.0, -1.0, 0.0}, {std::sin(d), -std::cos(d), 0.0}},
        {{1.0, 0.0, 0.0}, {std::cos(d), std::sin(d), 0.0}},
        {{0.0, 0.0, 1.0}, {0.0, 0.0, 1.0}},
    };
    for (const Mapping& m : mappings) {
        const osg::Vec3d got = m.from * turn;
        SCOPED_TRACE("(" + std::to_string(m.from.x()) + ", " + std::to_string(m.from.y()) + ", " +
                     std::to_string(m.from.z()) + ")");
        // The tolerance is absolute because many expected coordinates are zero or nearly so: the
        // computed cosine of a quarter turn is a tiny number, not 0, and a relative comparison
        // would fail on it.
        EXPECT_NEAR(got.x(), m.to.x(), 1e-5);
        EXPECT_NEAR(got.y(), m.to.y(), 1e-5);
        EXPECT_NEAR(got.z(), m.to.z(), 1e-5);
    }
    // A rotation, nothing else: no translation, no scale.
    EXPECT_NEAR(turn.getTrans().length(), 0.0, 1e-6);
    EXPECT_NEAR(turn.getScale().x(), 1.0, 1e-6);
}

const double pi = std::acos(-1.0);

// A turn of 3 pi must end where half a turn does, with the foot at (0, 1, 0). The long pause is
// 240 radians, about 38 turns, so elapsed time may not be capped. With no time passed the matrix
// must stay the same although the frame number moves on, and a late start must turn by 0.5 like
// any other.
INSTANTIATE_TEST_SUITE_P(Times, AddRotatingLineTurn,
                         testing::Values(TurnCase{"one60HzFrame", 2.0, 2.0 + 1.0 / 60.0},
                                         TurnCase{"firstSecond", 0.0, 1.0},
                                         TurnCase{"quarterTurn", 5.0, 5.0 + pi / 2.0},
                                         TurnCase{"moreThanAFullTurn", 1.0, 1.0 + 3.0 * pi},
                                         TurnCase{"noTimePassed", 3.0, 3.0},
                                         TurnCase{"longPause", 10.0, 250.0},
                                         TurnCase{"lateStart", 1000.0, 1000.5}),
                         testing::PrintToStringParamName());

} // namespace
