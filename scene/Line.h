// The rotating white line: a vertical segment one unit off the vertical axis,
// and the helper that hangs it under a transform turning about that axis.
#pragma once

#include <osg/Geometry>
#include <osg/Group>

// Reports itself as, and clones to, a plain osg::Geometry: it only builds one.
class Line : public osg::Geometry {
public:
    Line();

protected:
    ~Line() override;
};

// Adds to root a transform turning at 1 rad/s about +z, with a Line under it.
void addRotatingLine(osg::Group* root);
