/*
 * Builds a two-vertex line and puts it into the scene under a turning transform. The geometry
 * itself never changes: the transform's update callback does the moving, so the scene needs update
 * traversals with an advancing frame time.
 */
#include "Line.h"

#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/PolygonMode>
#include <osg/StateSet>
#include <osgUtil/TransformCallback>

Line::Line()
{
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    vertices->push_back(osg::Vec3(0.0f, -1.0f, -1.0f));
    vertices->push_back(osg::Vec3(0.0f, -1.0f, 1.0f));
    setVertexArray(vertices.get());

    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    colours->push_back(osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    setColorArray(colours.get());
    // One colour serves both vertices, so the colour array holds a single entry.
    setColorBinding(BIND_OVERALL);

    addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, static_cast<GLsizei>(vertices->size())));

    osg::ref_ptr<osg::StateSet> stateSet = new osg::StateSet;
    // Comes first so that the settings below override the defaults.
    stateSet->setGlobalDefaults();
    // Unlit, so the line stays pure white whatever the headlight does.
    stateSet->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    osg::ref_ptr<osg::PolygonMode> polygonMode = new osg::PolygonMode;
    polygonMode->setMode(osg::PolygonMode::BACK, osg::PolygonMode::LINE);
    stateSet->setAttributeAndModes(polygonMode.get(), osg::StateAttribute::ON);
    setStateSet(stateSet.get());
}

Line::~Line() = default;

void addRotatingLine(osg::Group* root)
{
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    // Pivot, axis and radians per second. The angle follows simulation time, not the frame count,
    // so a full turn takes about 6.28 s at any frame rate.
    transform->setUpdateCallback(
        new osgUtil::TransformCallback(osg::Vec3(0.0f, 0.0f, 0.0f), osg::Vec3(0.0f, 0.0f, 1.0f), 1.0f));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    osg::ref_ptr<Line> line = new Line;
    geode->addDrawable(line.get());
    transform->addChild(geode.get());
    root->addChild(transform.get());
}
