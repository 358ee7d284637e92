// swapmeter: presents frames at the swap interval the user picks and shows the
// rate at which they really complete.

#include "ConsoleNotifyHandler.h"
#include "FrameClock.h"

#include <Hud.h>
#include <KbmCB.h>
#include <Line.h>
#include <Producer/KeyboardMouse.h>
#include <Producer/RenderSurface.h>
#include <platform/Console.h>
#include <platform/FileAccess.h>
#include <platform/SwapControl.h>

#include <osg/GL>
#include <osg/Group>
#include <osg/Matrixd>
#include <osg/Timer>
#include <osgUtil/SceneView>

#include <cstdint>
#include <optional>
#include <string>

int main(int, char**)
{
    platform::prepareStandardStreams();
    ConsoleNotifyHandler::install();
    platform::installFileAccess();
    Producer::ref_ptr<Producer::RenderSurface> window = new Producer::RenderSurface;
    window->useBorder(false);
    if (!window->realize(nullptr, nullptr)) {
        platform::reportStartupFailure(window->getRealizeError());
        return 1;
    }

    osg::ref_ptr<osgUtil::SceneView> sceneView = new osgUtil::SceneView;
    sceneView->setDefaults(osgUtil::SceneView::HEADLIGHT | osgUtil::SceneView::COMPILE_GLOBJECTS_AT_INIT);
    sceneView->setClearColor(osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    osg::Matrixd view;
    view.makeLookAt(osg::Vec3d(0.0, -2.0, 0.0), osg::Vec3d(0.0, 0.0, 0.0), osg::Vec3d(0.0, 0.0, 1.0));
    sceneView->setViewMatrix(view);

    std::optional<FrameClock> frameClock(std::in_place);
    sceneView->setFrameStamp(frameClock->getFrameStamp());

    Producer::ref_ptr<Producer::KeyboardMouse> keyboard = new Producer::KeyboardMouse(window.get());
    Producer::ref_ptr<KbmCB> kbm = new KbmCB;
    keyboard->setCallback(kbm.get());
    // Without the keyboard thread nothing could end the program: neither
    // Escape nor the window's close.
    if (keyboard->startThread() != 0) {
        platform::reportStartupFailure(keyboard->getStartError());
        return 1;
    }

    double measuredRate = 0.0;
    osg::ref_ptr<osg::Group> root = new osg::Group;
    addRotatingLine(root.get());
    root->addChild(new Hud(kbm.get(), &measuredRate));
    // The overlay has looked its font up: a lookup that could not be done
    // (no file descriptor left) would leave it in another font, unsaid.
    const std::string fileFailure = platform::fileAccessFailure();
    if (!fileFailure.empty()) {
        platform::reportStartupFailure(fileFailure);
        return 1;
    }
    sceneView->setSceneData(root.get());

    osg::Timer rateTimer;
    osg::Timer_t previousTick = rateTimer.tick();

    // Holds the window for as long as it lives.
    platform::SwapControl swapControl(*window);
    if (!swapControl.limitation().empty())
        platform::printMessage(swapControl.limitation());

    // A window another client destroyed ends the loop as its close would,
    // before another frame is drawn into it.
    while (!kbm->done.load() && !window->isDestroyed()) {
        swapControl.setInterval(kbm->swapInterval.load());
        glFinish();

        const osg::Timer_t now = rateTimer.tick();
        const auto ticks = static_cast<std::int64_t>(now - previousTick);
        previousTick = now;
        measuredRate = 1.0 / (static_cast<double>(ticks) * rateTimer.getSecondsPerTick());

        frameClock->nextFrame();
        const unsigned int height = window->getWindowHeight();
        const unsigned int width = window->getWindowWidth();
        sceneView->setViewport(0, 0, static_cast<int>(width), static_cast<int>(height));
        sceneView->update();
        sceneView->cull();
        sceneView->draw();
        window->swapBuffers();
    }

    // The scene view keeps the scene graph and the frame stamp until it goes;
    // the keyboard thread is joined before the scene view can free anything it calls.
    root = nullptr;
    kbm = nullptr;
    keyboard = nullptr;
    frameClock.reset();
    sceneView = nullptr;
    window = nullptr;
    return 0;
}
