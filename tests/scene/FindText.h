// The first text drawable under a node, found without leaning on the overlay's layout.
#pragma once

#include <osg/NodeVisitor>
#include <osgText/Text>

inline osgText::Text* findText(osg::Node* root)
{
    struct TextFinder : osg::NodeVisitor {
        osgText::Text* text = nullptr;
        TextFinder() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
        void apply(osg::Drawable& drawable) override
        {
            if (!text)
                text = dynamic_cast<osgText::Text*>(&drawable);
        }
    } finder;
    root->accept(finder);
    return finder.text;
}
