// The overlay's corner as a test process draws it itself, with the program's
// Hud, font lookup and camera on a native window of the program's screen size:
// the reference a screenshot of the real overlay is read against. Needs the
// scene and platform libraries and GL, a private X display to draw on.
#pragma once

#include "XClient.h"

#include <Hud.h>
#include <KbmCB.h>
#include <Line.h>
#include <Producer/RenderSurface.h>
#include <platform/FileAccess.h>

#include <osg/FrameStamp>
#include <osg/GL>
#include <osg/Group>
#include <osg/Matrixd>
#include <osgUtil/SceneView>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

class ReferenceOverlay {
public:
    // The Hud's size follows the window's: the display must have the program's screen size.
    ReferenceOverlay(const std::string& displayName, int cornerWidth, int cornerHeight)
        : _cornerWidth(cornerWidth), _cornerHeight(cornerHeight)
    {
        setenv("DISPLAY", displayName.c_str(), 1);
        platform::installFileAccess();
        _surface = new Producer::RenderSurface;
        _surface->useBorder(false);
        _realized = _surface->realize(nullptr, nullptr);
        if (!_realized)
            return;
        _kbm = new KbmCB;
        _kbm->showFrameRate.store(true);
        // The text sets no blend function of its own and blends with the one the
        // line's state leaves behind, so the line is drawn too; at simulation
        // time 0 it stays at 1 rad, far right of the corner.
        _root = new osg::Group;
        addRotatingLine(_root.get());
        _root->addChild(new Hud(_kbm.get(), &_rate));
        _view = new osgUtil::SceneView;
        _view->setDefaults(osgUtil::SceneView::HEADLIGHT | osgUtil::SceneView::COMPILE_GLOBJECTS_AT_INIT);
        _view->setClearColor(osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
        osg::Matrixd eye;
        eye.makeLookAt(osg::Vec3d(0.0, -2.0, 0.0), osg::Vec3d(0.0, 0.0, 0.0), osg::Vec3d(0.0, 0.0, 1.0));
        _view->setViewMatrix(eye);
        _stamp = new osg::FrameStamp;
        _view->setFrameStamp(_stamp.get());
        _view->setSceneData(_root.get());
    }

    ~ReferenceOverlay()
    {
        _view = nullptr;
        _root = nullptr;
        _surface = nullptr;
    }

    ReferenceOverlay(const ReferenceOverlay&) = delete;
    ReferenceOverlay& operator=(const ReferenceOverlay&) = delete;

    bool realized() const { return _realized; }

    // The corner showing `rate`, as 0xRRGGBB from the top row down.
    Image corner(double rate)
    {
        _rate = rate;
        _stamp->setFrameNumber(_stamp->getFrameNumber() + 1);
        const int width = static_cast<int>(_surface->getWindowWidth());
        const int height = static_cast<int>(_surface->getWindowHeight());
        _view->setViewport(0, 0, width, height);
        _view->update();
        _view->cull();
        _view->draw();
        glFinish();
        std::vector<unsigned char> rgb(static_cast<std::size_t>(_cornerWidth) * _cornerHeight * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, height - _cornerHeight, _cornerWidth, _cornerHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        Image image;
        image.width = _cornerWidth;
        image.height = _cornerHeight;
        // GL's rows run from the bottom.
        for (int y = _cornerHeight - 1; y >= 0; --y)
            for (int x = 0; x < _cornerWidth; ++x) {
                const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * _cornerWidth + x) * 3];
                image.pixels.push_back((std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]);
            }
        _surface->swapBuffers();
        return image;
    }

private:
    int _cornerWidth;
    int _cornerHeight;
    Producer::ref_ptr<Producer::RenderSurface> _surface;
    bool _realized = false;
    Producer::ref_ptr<KbmCB> _kbm;
    double _rate = 0.0;
    osg::ref_ptr<osg::Group> _root;
    osg::ref_ptr<osgUtil::SceneView> _view;
    osg::ref_ptr<osg::FrameStamp> _stamp;
};

} // namespace testsupport
