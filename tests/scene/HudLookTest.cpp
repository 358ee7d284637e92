// The overlay's look: whatever the Hud sets on its text to make it cheaper, it
// draws exactly the pixels of a plain text with only the overlay's listed
// settings (font, position, size, resolution), over the same line, frame by frame.

#include <Hud.h>
#include <KbmCB.h>
#include <Line.h>
#include <Producer/RenderSurface.h>
#include <OverlayCorner.h>
#include <XvfbServer.h>
#include <platform/FileAccess.h>

#include <gtest/gtest.h>

#include <osg/FrameStamp>
#include <osg/GL>
#include <osg/Geode>
#include <osg/Group>
#include <osg/Matrixd>
#include <osg/MatrixTransform>
#include <osg/Projection>
#include <osg/Switch>
#include <osgText/Text>
#include <osgUtil/SceneView>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testsupport::XvfbServer;

constexpr int screenWidth = 640;
constexpr int screenHeight = 480;

struct Frame {
    bool shown;
    double rate;
};
using Frames = std::vector<Frame>;

// The frames each picture goes through: the text changes every frame, goes
// hidden and comes back, shows a text it drew before and a padded one.
const Frames frames = {{true, 59.94}, {true, 120.0}, {false, 60.0}, {true, 59.94}, {true, 7.04}, {true, 240.0}};

// The overlay as it first was: the listed settings on a text left otherwise as
// osgText makes it, in the same subgraph and with the same callbacks; its
// glyphs enter the atlas in the Hud's order, which sets their edges' pixels.
osg::ref_ptr<osg::Node> plainOverlay(KbmCB* kbm, const double* rate)
{
    osg::ref_ptr<osgText::Text> text = new osgText::Text;
    text->setFont("arial.ttf");
    text->setPosition(osg::Vec3(0.01f, 0.95f, 0.0f));
    text->setCharacterSize(0.015f, 1.0f);
    text->setFontResolution(100, 100);
    text->setText(Hud::characters);
    text->setUpdateCallback(new Hud::FrameRateUpdate(rate));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(text.get());
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    transform->addChild(geode.get());
    osg::ref_ptr<osg::Projection> projection = new osg::Projection(osg::Matrixd::ortho2D(0.0, 1.0, 0.0, 1.0));
    projection->addChild(transform.get());
    osg::ref_ptr<osg::Switch> overlay = new osg::Switch;
    overlay->setUpdateCallback(new Hud::HudSwitchCallback(kbm));
    overlay->addChild(projection.get());
    return overlay;
}

// Draws the frames as main does (same scene view defaults, view, line) and
// returns each frame's whole window, bottom row first, RGB. Empty on failure.
std::vector<std::vector<unsigned char>> drawFrames(const std::string& displayName, bool builtHud, const Frames& frames)
{
    setenv("DISPLAY", displayName.c_str(), 1);
    platform::installFileAccess();
    Producer::ref_ptr<Producer::RenderSurface> surface = new Producer::RenderSurface;
    surface->useBorder(false);
    if (!surface->realize(nullptr, nullptr))
        return {};
    Producer::ref_ptr<KbmCB> kbm = new KbmCB;
    double rate = 0.0;
    osg::ref_ptr<osg::Group> root = new osg::Group;
    addRotatingLine(root.get());
    if (builtHud)
        root->addChild(new Hud(kbm.get(), &rate));
    else
        root->addChild(plainOverlay(kbm.get(), &rate));

    osg::ref_ptr<osgUtil::SceneView> sceneView = new osgUtil::SceneView;
    sceneView->setDefaults(osgUtil::SceneView::HEADLIGHT | osgUtil::SceneView::COMPILE_GLOBJECTS_AT_INIT);
    sceneView->setClearColor(osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    osg::Matrixd view;
    view.makeLookAt(osg::Vec3d(0.0, -2.0, 0.0), osg::Vec3d(0.0, 0.0, 0.0), osg::Vec3d(0.0, 0.0, 1.0));
    sceneView->setViewMatrix(view);
    osg::ref_ptr<osg::FrameStamp> stamp = new osg::FrameStamp;
    sceneView->setFrameStamp(stamp.get());
    sceneView->setSceneData(root.get());

    const int width = static_cast<int>(surface->getWindowWidth());
    const int height = static_cast<int>(surface->getWindowHeight());
    std::vector<std::vector<unsigned char>> pictures;
    unsigned int frameNumber = 0;
    for (const Frame& frame : frames) {
        kbm->showFrameRate.store(frame.shown);
        rate = frame.rate;
        stamp->setFrameNumber(++frameNumber);
        // Time stays 0, so the line stays where it starts, right of the corner.
        sceneView->setViewport(0, 0, width, height);
        sceneView->update();
        sceneView->cull();
        sceneView->draw();
        glFinish();
        std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        pictures.push_back(std::move(rgb));
        surface->swapBuffers();
    }
    sceneView = nullptr;
    root = nullptr;
    surface = nullptr;
    return pictures;
}

bool writeAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Each picture is drawn in a child process of its own, so each starts with a
// fresh font, glyph atlas and GL context: the atlas fills in the order glyphs
// are first needed, and a shared one would make the second picture differ.
std::vector<std::vector<unsigned char>> drawInChild(const std::string& displayName, bool builtHud,
                                                    const Frames& frames)
{
    const std::size_t frameCount = frames.size();
    const std::size_t pictureSize = static_cast<std::size_t>(screenWidth) * screenHeight * 3;
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        close(fds[0]);
        const auto pictures = drawFrames(displayName, builtHud, frames);
        bool ok = pictures.size() == frameCount;
        for (const auto& picture : pictures)
            ok = ok && picture.size() == pictureSize && writeAll(fds[1], picture.data(), picture.size());
        close(fds[1]);
        _exit(ok ? 0 : 1);
    }
    close(fds[1]);
    std::vector<unsigned char> received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    unsigned char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        received.insert(received.end(), buffer, buffer + n);
    }
    close(fds[0]);
    if (received.size() != pictureSize * frameCount)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || received.size() != pictureSize * frameCount)
        return {};
    std::vector<std::vector<unsigned char>> pictures;
    for (std::size_t i = 0; i < frameCount; ++i)
        pictures.emplace_back(received.begin() + static_cast<std::ptrdiff_t>(i * pictureSize),
                              received.begin() + static_cast<std::ptrdiff_t>((i + 1) * pictureSize));
    return pictures;
}

// The picture as a screenshot: glReadPixels gives its rows from the bottom.
testsupport::Image asScreenshot(const std::vector<unsigned char>& rgb)
{
    testsupport::Image image{screenWidth, screenHeight, {}};
    image.pixels.reserve(static_cast<std::size_t>(screenWidth) * screenHeight);
    for (int y = screenHeight - 1; y >= 0; --y)
        for (int x = 0; x < screenWidth; ++x) {
            const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * screenWidth + x) * 3];
            image.pixels.push_back(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
    return image;
}

// Pixels that differ between two pictures, anywhere in the window.
int differingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    int differing = 0;
    for (std::size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        differing += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return differing;
}

TEST(HudLook, drawsTheSamePixelsAsAPlainTextWithTheListedSettings)
{
    XvfbServer server{screenWidth, screenHeight};
    const auto plain = drawInChild(server.displayName(), false, frames);
    const auto built = drawInChild(server.displayName(), true, frames);
    ASSERT_EQ(plain.size(), frames.size()) << "the plain overlay was not drawn";
    ASSERT_EQ(built.size(), frames.size()) << "the Hud was not drawn";

    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1) + ", rate " + std::to_string(frames[i].rate) +
                     (frames[i].shown ? ", shown" : ", hidden"));
        // The pictures show what they should, or equality would prove nothing.
        if (frames[i].shown)
            EXPECT_TRUE(testsupport::overlayShown(asScreenshot(plain[i]))) << "no text in the plain picture";
        else
            EXPECT_EQ(testsupport::overlayInk(asScreenshot(plain[i])).count, 0) << "the hidden overlay drew";
        EXPECT_EQ(differingPixels(built[i], plain[i]), 0);
    }
    // Another text changes the corner, so a change of look would show here too.
    EXPECT_GT(differingPixels(plain[0], plain[1]), 20);
}

// A rate's text looks the same whatever texts came before it: the glyph atlas
// fills in the order characters are first drawn, and at the overlay's size the
// texture's small mip levels blend each glyph with its atlas neighbours, so
// without a fixed order the same text came out different after other rates
// (by up to half of what another digit changes, on Mesa 25's llvmpipe).
TEST(HudLook, drawsTheSameTextAlikeWhateverWasShownBefore)
{
    XvfbServer server{screenWidth, screenHeight};
    const struct {
        const char* name;
        Frames frames;
    } histories[] = {
        {"first text", {{true, 59.94}}},
        {"after other digits", {{true, 7.04}, {true, 120.0}, {true, 240.0}, {true, 59.94}}},
        {"after a hidden start", {{false, 38.6}, {true, 1.0}, {true, 59.94}}},
    };
    std::vector<unsigned char> last;
    for (const auto& history : histories) {
        SCOPED_TRACE(history.name);
        const auto pictures = drawInChild(server.displayName(), true, history.frames);
        ASSERT_EQ(pictures.size(), history.frames.size()) << "the Hud was not drawn";
        EXPECT_TRUE(testsupport::overlayShown(asScreenshot(pictures.back()))) << "no text in the picture";
        if (last.empty())
            last = pictures.back();
        else
            EXPECT_EQ(differingPixels(pictures.back(), last), 0);
    }
}

} // namespace
