// swapmeter.exe under wine on the simulated display: f shows the overlay and f
// again hides it (Shift+f does neither), and what it shows is the simulated
// rate, read against every text from 20.0 to 90.0 Hz drawn here with the same
// Hud, font lookup and camera on a native GL context of the same size.

#include "WineProgram.h"

#include <gtest/gtest.h>

#include <Hud.h>
#include <KbmCB.h>
#include <Line.h>
#include <Producer/RenderSurface.h>
#include <SimLog.h>
#include <platform/FontLookup.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <osg/FrameStamp>
#include <osg/GL>
#include <osg/Group>
#include <osg/Matrixd>
#include <osgUtil/SceneView>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using simdisplay::SimLog;
using testsupport::Image;
using winetest::scaled;
using winetest::WineProgram;
using winetest::WineRunOptions;

// The Hud's size follows the window's: references and program share one screen size.
constexpr int screenWidth = 640;
constexpr int screenHeight = 480;
constexpr int cornerWidth = screenWidth / 4;
constexpr int cornerHeight = screenHeight / 10;
constexpr int enoughInk = 20;

// The overlay's corner and the columns the line takes in the screen's middle
// row, where the overlay never is: the line may pass through the corner.
struct Corner {
    Image pixels;
    int lineLeft = screenWidth, lineRight = -1;

    bool onLine(int x) const { return x >= lineLeft - 2 && x <= lineRight + 2; }
    int ink() const
    {
        int lit = 0;
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                lit += pixels.at(x, y) != 0 && !onLine(x);
        return lit;
    }
};

Image grab(Display* display, int x, int y, int width, int height)
{
    Image result;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return result;
    result.width = width;
    result.height = height;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            result.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row) & 0xFFFFFF));
    XDestroyImage(image);
    return result;
}

Corner grabCorner(testsupport::XClient& client)
{
    Corner corner;
    corner.pixels = grab(client.display(), 0, 0, cornerWidth, cornerHeight);
    const Image middle = grab(client.display(), 0, screenHeight / 2, screenWidth, 1);
    for (int x = 0; x < middle.width; ++x)
        if (middle.at(x, 0) != 0) {
            corner.lineLeft = std::min(corner.lineLeft, x);
            corner.lineRight = std::max(corner.lineRight, x);
        }
    return corner;
}

std::optional<Corner> waitForCorner(testsupport::XClient& client, const std::function<bool(const Corner&)>& ready)
{
    const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::milliseconds(10s));
    do {
        Corner corner = grabCorner(client);
        if (ready(corner))
            return corner;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

// ---- f and Shift+f ----

TEST(WineOverlayTest, FShowsAndHidesItAndShiftFDoesNeither)
{
    WineProgram run("overlay-keys", WineRunOptions{screenWidth, screenHeight, 60.0, false});
    run.start();
    if (HasFatalFailure())
        return;
    testsupport::XClient& client = run.client();
    ASSERT_TRUE(run.waitForFrames(3));
    EXPECT_EQ(grabCorner(client).ink(), 0) << "overlay shown at start";

    struct Step {
        const char* what;
        bool shift;
        bool shownAfter;
    };
    const Step steps[] = {{"f shows it", false, true},
                          {"Shift+f leaves it shown", true, true},
                          {"f hides it", false, false},
                          {"Shift+f leaves it hidden", true, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        client.tapKey(XK_f, step.shift);
        if (step.shift) {
            // Keys are handled in order: once a Down after it has taken effect
            // (and its Up), so has Shift+f; a frame later it is on screen.
            ASSERT_TRUE(run.tapAndWaitForInterval(XK_Down, 2));
            ASSERT_TRUE(run.tapAndWaitForInterval(XK_Up, 1));
            ASSERT_TRUE(run.waitForFrames(2));
            const int ink = grabCorner(client).ink();
            EXPECT_TRUE(step.shownAfter ? ink >= enoughInk : ink == 0) << "ink " << ink;
        } else {
            EXPECT_TRUE(waitForCorner(client, [&](const Corner& c) {
                return step.shownAfter ? c.ink() >= enoughInk : c.ink() == 0;
            })) << "the overlay did not change";
        }
    }
    const auto status = run.quitWithEscape();
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << run.process().stderrText();
    EXPECT_EQ(run.process().stderrText(), "");
}

// ---- the rate it reads ----

// The overlay's corner as this process draws it with the program's scene, on
// a private Xvfb of the screen's size.
class ReferenceCorner {
public:
    explicit ReferenceCorner(const std::string& displayName)
    {
        setenv("DISPLAY", displayName.c_str(), 1);
        platform::installFontLookup();
        _surface = new Producer::RenderSurface;
        _surface->useBorder(false);
        _realized = _surface->realize(nullptr, nullptr);
        if (!_realized)
            return;
        _kbm = new KbmCB;
        _kbm->showFrameRate.store(true);
        // The text blends with the state the line leaves behind, so the line
        // is drawn too; at simulation time 0 it stays far right of the corner.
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

    ~ReferenceCorner()
    {
        _view = nullptr;
        _root = nullptr;
        _surface = nullptr;
    }

    bool realized() const { return _realized; }

    Image showing(double rate)
    {
        _rate = rate;
        _stamp->setFrameNumber(_stamp->getFrameNumber() + 1);
        _view->setViewport(0, 0, screenWidth, screenHeight);
        _view->update();
        _view->cull();
        _view->draw();
        glFinish();
        std::vector<unsigned char> rgb(static_cast<std::size_t>(cornerWidth) * cornerHeight * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, screenHeight - cornerHeight, cornerWidth, cornerHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        Image image;
        image.width = cornerWidth;
        image.height = cornerHeight;
        // GL's rows run from the bottom.
        for (int y = cornerHeight - 1; y >= 0; --y)
            for (int x = 0; x < cornerWidth; ++x) {
                const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * cornerWidth + x) * 3];
                image.pixels.push_back((std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]);
            }
        _surface->swapBuffers();
        return image;
    }

private:
    Producer::ref_ptr<Producer::RenderSurface> _surface;
    bool _realized = false;
    Producer::ref_ptr<KbmCB> _kbm;
    double _rate = 0.0;
    osg::ref_ptr<osg::Group> _root;
    osg::ref_ptr<osgUtil::SceneView> _view;
    osg::ref_ptr<osg::FrameStamp> _stamp;
};

// Summed squared channel differences, the line's columns left out.
long difference(const Corner& shown, const Image& reference)
{
    long sum = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            if (shown.onLine(x))
                continue;
            const std::uint32_t a = shown.pixels.at(x, y), b = reference.at(x, y);
            for (int shift : {0, 8, 16}) {
                const long d = long((a >> shift) & 0xFF) - long((b >> shift) & 0xFF);
                sum += d * d;
            }
        }
    return sum;
}

struct Reading {
    bool read = false; // one text clearly nearest
    double rate = 0.0;
    long best = -1, second = -1;
};

Reading readCorner(const Corner& shown, const std::vector<std::pair<double, Image>>& texts)
{
    Reading r;
    for (const auto& [rate, image] : texts) {
        const long d = difference(shown, image);
        if (r.best < 0 || d < r.best) {
            r.second = r.best;
            r.best = d;
            r.rate = rate;
        } else if (r.second < 0 || d < r.second) {
            r.second = d;
        }
    }
    // Glyphs land in the atlas in another order here than in the program, which
    // moves edge pixels by a few levels; another digit differs far more.
    r.read = r.best * 2 < r.second;
    return r;
}

TEST(WineOverlayTest, ReadsTheSimulatedRateAtIntervalsOneAndTwo)
{
    testsupport::XvfbServer referenceServer(screenWidth, screenHeight);
    ReferenceCorner reference(referenceServer.displayName());
    ASSERT_TRUE(reference.realized());
    std::vector<std::pair<double, Image>> texts;
    for (int tenths = 200; tenths <= 900; ++tenths)
        texts.emplace_back(tenths / 10.0, reference.showing(tenths / 10.0));

    WineProgram run("overlay-rate", WineRunOptions{screenWidth, screenHeight, 60.0, false});
    run.start();
    if (HasFatalFailure())
        return;
    run.client().tapKey(XK_f);
    ASSERT_TRUE(waitForCorner(run.client(), [](const Corner& c) { return c.ink() >= enoughInk; })) << "no overlay";

    struct Case {
        std::int64_t interval;
        double hz;
    };
    std::ostringstream all;
    for (const Case c : {Case{1, 60.0}, Case{2, 30.0}}) {
        SCOPED_TRACE("interval " + std::to_string(c.interval));
        if (run.currentInterval() != c.interval) {
            ASSERT_TRUE(run.tapAndWaitForInterval(XK_Down, c.interval));
        }
        ASSERT_TRUE(run.waitForFrames(10));
        // Each shown rate is one frame's: on a loaded machine single frames
        // stray, so the paced rate is what the typical reading shows.
        constexpr int samples = 20;
        int paced = 0;
        for (int i = 0; i < samples; ++i) {
            const Corner shown = grabCorner(run.client());
            const Reading r = readCorner(shown, texts);
            all << c.interval << ": " << (r.read ? std::to_string(r.rate).substr(0, 4) + " Hz" : std::string("unread"))
                << " (" << r.best << " vs " << r.second << ")\n";
            if (!r.read)
                shown.pixels.savePpm(testsupport::scratchDirectory() + "/wine-overlay-unread-" +
                                     std::to_string(c.interval) + "-" + std::to_string(i) + ".ppm");
            paced += r.read && r.rate >= c.hz - 1.0 && r.rate <= c.hz + 1.0;
            ASSERT_TRUE(run.waitForFrames(1));
        }
        EXPECT_GE(paced * 3, samples) << "fewer than a third of the readings at " << c.hz << " +- 1 Hz:\n"
                                      << all.str();
    }
    RecordProperty("readings", all.str());
    std::cout << all.str();
    const auto status = run.quitWithEscape();
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exitedWith(0)) << run.process().stderrText();
    EXPECT_EQ(run.process().stderrText(), "");
}

} // namespace
