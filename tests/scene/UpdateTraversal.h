// Runs one update traversal over a scene graph at a chosen frame, as the frame
// loop's scene view does: a frame stamp with that time, traversal number = frame.
#pragma once

#include <osg/FrameStamp>
#include <osg/Node>
#include <osgUtil/UpdateVisitor>

inline void updateAt(osg::Node* root, unsigned int frame, double seconds)
{
    osg::ref_ptr<osg::FrameStamp> stamp = new osg::FrameStamp;
    stamp->setFrameNumber(frame);
    stamp->setReferenceTime(seconds);
    stamp->setSimulationTime(seconds);
    osg::ref_ptr<osgUtil::UpdateVisitor> visitor = new osgUtil::UpdateVisitor;
    visitor->setFrameStamp(stamp.get());
    // The rotation callback turns once per traversal number, like SceneView::update sets it.
    visitor->setTraversalNumber(frame);
    root->accept(*visitor);
}
