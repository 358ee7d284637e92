// The real program's picture on a private Xvfb: one white vertical segment that
// turns at 1 rad/s as the camera sees it, the overlay that f shows and hides
// (Shift+f does nothing), and, on the simulated display, the rate it reads.

#include "ProgramUnderTest.h"

#include "OverlayReadings.h"

#include <OverlayCorner.h>
#include <PlantedFiles.h>
#include <Process.h>
#include <ReferenceOverlay.h>
#include <RuntimeDirectory.h>
#include <SimLog.h>
#include <TestTime.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <osg/Matrixd>
#include <osgUtil/SceneView>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using simdisplay::SimLog;
using testsupport::deadline;
using testsupport::Image;
using testsupport::Process;
using testsupport::XClient;
using testsupport::XvfbServer;

constexpr int screenWidth = 640;
constexpr int screenHeight = 480;
const double pi = std::acos(-1.0);


double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Where the camera shows the line turned by theta: its foot (sin theta, -cos theta, 0)
// through main's view matrix and the scene view's default projection, as a
// window x in pixels from the left edge.
class Camera {
public:
    Camera()
    {
        osg::ref_ptr<osgUtil::SceneView> sceneView = new osgUtil::SceneView;
        sceneView->setDefaults(osgUtil::SceneView::HEADLIGHT | osgUtil::SceneView::COMPILE_GLOBJECTS_AT_INIT);
        _projection = sceneView->getProjectionMatrix();
        _view.makeLookAt(osg::Vec3d(0.0, -2.0, 0.0), osg::Vec3d(0.0, 0.0, 0.0), osg::Vec3d(0.0, 0.0, 1.0));
    }

    double windowX(double theta) const
    {
        const osg::Vec3d ndc = osg::Vec3d(std::sin(theta), -std::cos(theta), 0.0) * _view * _projection;
        return (ndc.x() + 1.0) * 0.5 * screenWidth;
    }

private:
    osg::Matrixd _projection;
    osg::Matrixd _view;
};

// The lit pixels of a screenshot outside the overlay's corner, if they form one
// vertical segment.
struct Segment {
    bool found = false;
    bool oneVerticalSegment = false;
    bool allWhite = true;
    int left = screenWidth, right = -1, top = screenHeight, bottom = -1;
    double centre() const { return (left + right + 1) * 0.5; }
};

bool inOverlayCorner(int x, int y)
{
    return x < screenWidth / 4 && y < screenHeight / 10;
}

Segment findSegment(const Image& shot, bool skipOverlayCorner)
{
    Segment s;
    std::vector<int> litInRow(static_cast<std::size_t>(shot.height), 0);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const std::uint32_t p = shot.at(x, y);
            if (p == 0 || (skipOverlayCorner && inOverlayCorner(x, y)))
                continue;
            s.found = true;
            s.allWhite = s.allWhite && p == 0xFFFFFF;
            s.left = std::min(s.left, x);
            s.right = std::max(s.right, x);
            s.top = std::min(s.top, y);
            s.bottom = std::max(s.bottom, y);
            ++litInRow[static_cast<std::size_t>(y)];
        }
    if (!s.found)
        return s;
    // One or two columns wide, lit in every row it spans, and as far above the
    // screen's middle as below it (the line runs from z = -1 to z = 1).
    bool everyRow = true;
    for (int y = s.top; y <= s.bottom; ++y)
        everyRow = everyRow && (litInRow[static_cast<std::size_t>(y)] > 0 || (skipOverlayCorner && y < screenHeight / 10));
    // Where the line passes under the skipped corner its top is hidden, so only
    // a visible top can be checked for the symmetry.
    const bool topHidden = skipOverlayCorner && s.left < screenWidth / 4 && s.top <= screenHeight / 10;
    s.oneVerticalSegment = s.right - s.left <= 1 && everyRow &&
                           (topHidden || std::abs(s.top + s.bottom - (shot.height - 1)) <= 2);
    return s;
}

using e2e::CornerShot;

CornerShot grabCorner(XClient& client)
{
    return e2e::grabCorner(client, {0, 0, screenWidth, screenHeight});
}

// The GL driver the program draws with: Mesa's llvmpipe, or zink over
// lavapipe (Vulkan on the CPU), which offers swap control on plain Xvfb too
// (and paces nothing there), so it prints no line of its own.
struct Driver {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    bool offersSwapControl;
};

void PrintTo(const Driver& driver, std::ostream* os) { *os << driver.name; }

const Driver llvmpipe{"llvmpipe", {}, false};
const Driver zink{"zink", {{"MESA_LOADER_DRIVER_OVERRIDE", "zink"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}, true};

class SceneTest : public testing::Test {
protected:
    // The program, or `argv` that runs it, in `workingDirectory` (empty: ours).
    void start(std::vector<std::pair<std::string, std::string>> env = {},
               std::vector<std::string> argv = {e2e::programPath}, std::string workingDirectory = {})
    {
        env.emplace_back("DISPLAY", server.displayName());
        env.insert(env.end(), driver.env.begin(), driver.env.end());
        env.emplace_back("XDG_RUNTIME_DIR", runtime.path());
        spawned = Clock::now();
        spawnedNs = simdisplay::monotonicNs();
        testsupport::ProcessOptions options{std::move(argv), env, {}};
        if (driver.env.empty())
            options.unsetEnv = {"MESA_LOADER_DRIVER_OVERRIDE", "LIBGL_ALWAYS_SOFTWARE"};
        options.unsetEnv.push_back("vblank_mode");
        options.workingDirectory = std::move(workingDirectory);
        program = std::make_unique<Process>(options);
        ASSERT_NE(client.waitForWindow("swapmeter", deadline(10s)), 0u) << program->stderrText();
    }

    // What the simulated display at `hz` needs, its log kept at logPath.
    std::vector<std::pair<std::string, std::string>> pacedEnvironment(double hz) const
    {
        return {{"LD_PRELOAD", e2e::simDisplayPreload()}, {"SWAPMETER_SIM_HZ", std::to_string(hz)},
                {"SWAPMETER_SIM_LOG", logPath}};
    }

    void startPaced(double hz) { start(pacedEnvironment(hz)); }

    SimLog log() const { return simdisplay::readSimLog(logPath); }

    // `frames` more swaps than the log holds now.
    bool waitForFrames(std::size_t frames) const
    {
        const std::size_t now = log().swaps.size();
        return simdisplay::waitForSimLog(
                   logPath, [&](const SimLog& log) { return log.swaps.size() >= now + frames; }, deadline(10s))
            .has_value();
    }

    // A screenshot once `ready` holds for one, within the deadline.
    std::optional<Image> waitForShot(const std::function<bool(const Image&)>& ready, std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        do {
            Image shot = client.screenshot();
            if (ready(shot))
                return shot;
            std::this_thread::sleep_for(20ms);
        } while (Clock::now() < deadline);
        return std::nullopt;
    }

    void saveForInspection(const Image& shot, const std::string& name)
    {
        shot.savePpm(testsupport::scratchDirectory() + "/" + name + ".ppm");
    }

    // Escape ends the program with status 0; nothing but the unpaced notice (on
    // plain Xvfb) is printed, from start-up to the last static destructor.
    void quit(const std::string& expectedStderr)
    {
        client.tapKey(XK_Escape);
        const auto status = program->waitFor(deadline(5s));
        ASSERT_TRUE(status) << "still running after Escape";
        EXPECT_TRUE(status->exitedWith(0)) << "signal " << status->signal.value_or(0) << "\n" << program->stderrText();
        EXPECT_EQ(program->stdoutText(), "");
        EXPECT_EQ(program->stderrText(), expectedStderr);
    }

    // The driver of this test; a parametrized one's set in its constructor.
    Driver driver = llvmpipe;
    // What plain Xvfb makes the program say: the unpaced line, unless the driver offers swap control.
    std::string plainLine() const { return driver.offersSwapControl ? "" : e2e::unpacedLine; }
    testsupport::RuntimeDirectory runtime; // zink's Vulkan window-system code wants one
    XvfbServer server{screenWidth, screenHeight};
    XClient client{server.displayName()};
    // A parametrized test's name holds a slash.
    const std::string logPath = e2e::freshLogPath("scene", [] {
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        return name;
    }());
    std::unique_ptr<Process> program;
    Clock::time_point spawned;
    std::int64_t spawnedNs = 0; // the same moment on the simulated display's clock
};

struct Sample {
    double before; // seconds since the program was started, around the screenshot
    double after;
    double drawnFrom; // the frame on screen was drawn no earlier than this
    double centre; // the segment's window x
};

// How far a sample lies outside what a phase predicts over the time its frame
// may have been drawn in.
double sampleError(const Camera& camera, const Sample& s, double phase)
{
    double lo = 1e9, hi = -1e9;
    const double from = s.drawnFrom + phase, to = s.after + phase;
    for (double theta = from;; theta = std::min(to, theta + 0.002)) {
        const double x = camera.windowX(theta);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        if (theta >= to)
            break;
    }
    return std::max({0.0, lo - s.centre, s.centre - hi});
}

// Where the frame on screen at a screenshot was drawn from: it began after the
// swap before the newest one its display had released when the screenshot was
// taken (the newest may be on screen already or still be held at its
// retrace), so however busy the machine, its time is bounded from the log.
double drawnFrom(const SimLog& log, std::int64_t beforeNs, std::int64_t spawnedNs)
{
    std::int64_t newest = 0, previous = 0;
    for (const auto& swap : log.swaps)
        if (swap.boundaryNs <= beforeNs) {
            previous = newest;
            newest = swap.boundaryNs;
        }
    return static_cast<double>(previous - spawnedNs) / 1e9;
}

// The picture, the overlay and the rate it reads, on each driver.
class DrawingTest : public SceneTest, public testing::WithParamInterface<Driver> {
protected:
    DrawingTest() { driver = GetParam(); }
    // Under a sanitizer zink over lavapipe takes hundreds of milliseconds a
    // frame here, too slow for the timing checks; its code is none of the program's.
    void SetUp() override
    {
        if (SWAPMETER_SANITIZED && driver.offersSwapControl)
            GTEST_SKIP() << "zink draws too slowly under a sanitizer; the plain build runs it";
    }
};

TEST_P(DrawingTest, OneWhiteSegmentTurnsAtOneRadianPerSecondAsTheCameraSeesIt)
{
    startPaced(60.0 / testsupport::timeScale());
    const Camera camera;
    ASSERT_TRUE(waitForShot([](const Image& shot) { return findSegment(shot, false).found; }, deadline(5s)))
        << "no line on screen";
    ASSERT_TRUE(waitForFrames(2));

    std::vector<Sample> samples;
    std::vector<std::int64_t> beforeNs;
    for (int i = 0; i < 16; ++i) {
        const auto before = Clock::now();
        beforeNs.push_back(simdisplay::monotonicNs());
        const Image shot = client.screenshot();
        const auto after = Clock::now();
        const Segment segment = findSegment(shot, false);
        SCOPED_TRACE("screenshot " + std::to_string(i));
        ASSERT_TRUE(segment.found);
        EXPECT_TRUE(segment.allWhite);
        if (!segment.oneVerticalSegment) {
            saveForInspection(shot, "not-one-segment-" + std::to_string(i));
            ADD_FAILURE() << "lit pixels x " << segment.left << ".." << segment.right << ", y " << segment.top
                          << ".." << segment.bottom << " are not one vertical segment";
        }
        samples.push_back({secondsBetween(spawned, before), secondsBetween(spawned, after), 0.0, segment.centre()});
        std::this_thread::sleep_for(180ms); // spreads the samples over half a turn
    }
    // The log's times place each sample's frame.
    const SimLog paced = log();
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i].drawnFrom = drawnFrom(paced, beforeNs[i], spawnedNs);

    // The program's clock starts at an unknown moment: fit the phase, with the
    // rate fixed at 1 rad/s, and every sample must lie on the predicted path.
    double bestPhase = 0.0, bestError = 1e9;
    for (double phase = 0.0; phase < 2.0 * pi; phase += 0.001) {
        double worst = 0.0;
        for (const Sample& s : samples) {
            worst = std::max(worst, sampleError(camera, s, phase));
            if (worst >= bestError)
                break;
        }
        if (worst < bestError) {
            bestError = worst;
            bestPhase = phase;
        }
    }
    std::ostringstream table;
    for (const Sample& s : samples)
        table << "  t " << s.before << " s: x " << s.centre << ", predicted " << camera.windowX(s.before + bestPhase)
              << "\n";
    RecordProperty("phase_rad", std::to_string(bestPhase));
    RecordProperty("worst_sample_px", std::to_string(bestError));
    EXPECT_LE(bestError, 1.5) << "best phase " << bestPhase << " rad leaves samples " << bestError
                              << " px off:\n" << table.str();

    // The frame clock starts between the program's start and the first frame, and
    // the rotation's first step counts from -1 s: the phase is 1 - (that start).
    const double firstFrameBy = samples.front().before;
    double offset = std::remainder(bestPhase - 1.0, 2.0 * pi);
    EXPECT_GE(offset, -firstFrameBy - 0.1) << "phase " << bestPhase;
    EXPECT_LE(offset, 0.1) << "phase " << bestPhase;

    quit("");
}

TEST_P(DrawingTest, FShowsAndHidesTheOverlayAndShiftFDoesNothing)
{
    start();
    const auto empty = [](const Image& shot) { return testsupport::overlayInk(shot).count == 0; };
    const auto text = [](const Image& shot) { return testsupport::overlayShown(shot); };

    // Hidden from the first frame on.
    ASSERT_TRUE(waitForShot([](const Image& shot) { return findSegment(shot, true).found; }, deadline(5s)));
    for (int i = 0; i < 5; ++i) {
        const Image shot = client.screenshot();
        EXPECT_EQ(testsupport::overlayInk(shot).count, 0) << "overlay shown at start, screenshot " << i;
        std::this_thread::sleep_for(50ms);
    }

    struct Step {
        const char* what;
        bool shift;
        bool shownAfter;
    };
    const Step steps[] = {
        {"f shows it", false, true},
        {"Shift+f leaves it shown", true, true},
        {"a second f hides it", false, false},
        {"Shift+f leaves it hidden", true, false},
        {"f shows it again", false, true},
    };
    const auto shows = [&](bool shown) {
        return waitForShot(shown ? std::function<bool(const Image&)>(text) : empty, deadline(3s));
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        client.tapKey(XK_f, step.shift);
        if (step.shift) {
            // Nothing changes to wait for, so two f taps follow: keys are
            // handled in order, so once the first f shows, Shift+f has been
            // handled, and the overlay must be the opposite of what it should be.
            client.tapKey(XK_f);
            EXPECT_TRUE(shows(!step.shownAfter)) << "the f after Shift+f did not toggle the overlay it left";
            client.tapKey(XK_f);
            EXPECT_TRUE(shows(step.shownAfter)) << "the second f did not toggle it back";
        } else {
            const auto shot = shows(step.shownAfter);
            EXPECT_TRUE(shot) << "overlay did not change";
            // The rest of the picture stays the one segment.
            if (shot) {
                const Segment segment = findSegment(*shot, true);
                EXPECT_TRUE(segment.found && segment.oneVerticalSegment && segment.allWhite);
            }
        }
    }
    quit(plainLine());
}

std::vector<std::pair<double, Image>> overlayCandidates(double hz)
{
    return e2e::overlayCandidates(hz, screenWidth, screenHeight);
}

void expectOverlayReads(XClient& client, const std::vector<std::pair<double, Image>>& candidates, double hz,
                        const std::function<void(const Image&, const std::string&)>& save)
{
    e2e::expectOverlayReads([&] { return grabCorner(client); }, candidates, hz, save);
}

TEST_P(DrawingTest, OverlayReadsTheRateOfTheSimulatedDisplay)
{
    // A long retrace, so that the few milliseconds a busy machine may take to
    // wake the program after each one move the reading by little.
    const double hz = 20.0 / testsupport::timeScale();
    const auto candidates = overlayCandidates(hz);
    ASSERT_FALSE(candidates.empty()) << "no reference overlay";

    startPaced(hz);
    // Frames on screen: the loop runs and the keyboard thread listens.
    ASSERT_TRUE(waitForShot([](const Image& shot) { return findSegment(shot, true).found; }, deadline(5s)));
    client.tapKey(XK_f);
    ASSERT_TRUE(waitForShot([](const Image& shot) { return testsupport::overlayShown(shot); }, deadline(5s))) << "no overlay";
    // Past the first frames with the text, whose first one compiles nothing but may be slow.
    ASSERT_TRUE(waitForFrames(3));
    expectOverlayReads(client, candidates, hz, [this](const Image& shot, const std::string& name) {
        saveForInspection(shot, name);
    });

    quit("");
}

// The calls of a trace of file calls (strace -e trace=%file) that name a
// relative path or one under `tree`. The program's own start is allowed: its
// exec, and the readlinks that resolve its path (the GL driver asks the
// system which program it is); so is getcwd, whose path is what the call
// returns, not a file it reads (fontconfig 2.15 asks for the current folder
// while it parses its configuration: a path it then opened would be a call of
// its own here).
std::vector<std::string> pathsTouched(const std::string& tracePath, const std::string& tree, const std::string& program)
{
    std::ifstream trace(tracePath);
    std::vector<std::string> touched;
    std::string line;
    while (std::getline(trace, line)) {
        // The call's first string argument is the path it names.
        const std::size_t call = line.find('(');
        const std::size_t quote = call == std::string::npos ? call : line.find('"', call);
        if (quote == std::string::npos)
            continue;
        const std::size_t end = line.find('"', quote + 1);
        const std::string path = line.substr(quote + 1, end - quote - 1);
        const std::size_t nameAt = line.rfind(' ', call) + 1;
        const std::string name = line.substr(nameAt, call - nameAt);
        const bool ownPath = path == program || (program.rfind(path + "/", 0) == 0);
        if (path.empty() || name == "getcwd" || ((name == "execve" || name == "readlink") && ownPath))
            continue;
        if (path[0] != '/' || path.rfind(tree, 0) == 0)
            touched.push_back(line);
    }
    return touched;
}

// Libraries under the name of every one the program loads and of every plugin
// osgDB could load, in every folder a search might reach (the current
// directory, the program's folder and a PATH entry, and their plugin
// folders), shaders that would paint the overlay red and another font under
// the overlay's font's name: none runs, the program opens or looks at no path
// there and no relative path at all, and the overlay reads as it does without them.
INSTANTIATE_TEST_SUITE_P(Drivers, DrawingTest, testing::Values(llvmpipe, zink),
                         [](const testing::TestParamInfo<Driver>& info) { return std::string(info.param.name); });

TEST_F(SceneTest, NothingPlantedWhereFilesAreLookedForRunsOrIsRead)
{
    const std::string otherFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_EQ(access(otherFont.c_str(), R_OK), 0) << otherFont << ": install Debian's fonts-dejavu-core";
    const double hz = 20.0 / testsupport::timeScale();
    const auto candidates = overlayCandidates(hz);
    ASSERT_FALSE(candidates.empty()) << "no reference overlay";

    // What the program loads, from a run among no planted files.
    start();
    // Frames on screen: everything is loaded and the keyboard thread listens.
    ASSERT_TRUE(waitForShot([](const Image& shot) { return findSegment(shot, true).found; }, deadline(5s)));
    std::vector<std::string> libraries = testsupport::mappedLibraryNames(program->pid());
    quit(e2e::unpacedLine);
    ASSERT_GT(libraries.size(), 5u);
    for (const std::string& plugin : testsupport::filesIn(SWAPMETER_OSG_PLUGIN_DIR))
        libraries.push_back(plugin);

    testsupport::PlantedFiles planted("scene");
    const std::string pluginFolder = std::string(SWAPMETER_OSG_PLUGIN_DIR).substr(
        std::string(SWAPMETER_OSG_PLUGIN_DIR).rfind('/') + 1);
    const std::string cwd = planted.folder("cwd"), bin = planted.folder("bin"), path = planted.folder("path");
    std::vector<std::string> folders;
    for (const std::string& f : {cwd, bin, path}) {
        folders.push_back(f);
        folders.push_back(f + "/" + pluginFolder);
    }
    planted.copy(folders, libraries, SWAPMETER_PLANTED_LIBRARY);
    planted.write(folders, {"shaders/osgText_Text.vert", "osgText_Text.vert"},
                  "void main() { gl_Position = ftransform(); }\n");
    planted.write(folders, {"shaders/osgText_Text.frag", "osgText_Text.frag"},
                  "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    planted.copy(folders, {"arial.ttf", "fonts/arial.ttf"}, otherFont);
    // The program itself, in the folder it is started from.
    const std::string copy = bin + "/swapmeter";
    planted.copy({bin}, {"swapmeter"}, e2e::programPath);
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);

    // Traced in plain builds only: LeakSanitizer cannot run under a tracer, and
    // the sanitizer runtimes look up module names of their own.
    const bool traced = !SWAPMETER_SANITIZED;
    const std::string tracePath = planted.folder("trace") + "/file-calls";
    auto env = pacedEnvironment(hz);
    env.emplace_back("PATH", path + ":" + std::getenv("PATH"));
    env.emplace_back("SWAPMETER_PLANTED_MARKERS", planted.markerFolder());
    if (traced) {
        const std::string preload = env.front().second;
        env.erase(env.begin()); // for the program only, not for strace
        start(env,
              {SWAPMETER_STRACE, "-f", "-qq", "--seccomp-bpf", "-e", "trace=%file", "-o", tracePath, "-E",
               "LD_PRELOAD=" + preload, copy},
              cwd);
    } else {
        start(env, {copy}, cwd);
    }
    ASSERT_TRUE(waitForShot([](const Image& shot) { return findSegment(shot, true).found; }, deadline(5s)));
    client.tapKey(XK_f);
    ASSERT_TRUE(waitForShot([](const Image& shot) { return testsupport::overlayShown(shot); }, deadline(5s))) << "no overlay";
    ASSERT_TRUE(waitForFrames(3));
    expectOverlayReads(client, candidates, hz, [this](const Image& shot, const std::string& name) {
        saveForInspection(shot, "planted-" + name);
    });
    quit("");

    EXPECT_EQ(planted.markers(), std::vector<std::string>{}) << "planted libraries ran";
    if (!traced)
        return;
    const std::string tree = cwd.substr(0, cwd.rfind('/'));
    std::ostringstream touched;
    for (const std::string& line : pathsTouched(tracePath, tree, copy))
        touched << line << "\n";
    EXPECT_EQ(touched.str(), "") << "file calls on relative paths or planted files";
}

} // namespace
