// The real program as a client of a private Wayland compositor
// (tests/support/WaylandCompositor.h), with the simulated display's EGL side
// preloaded or not: its environment (no X display to fall back to), its log,
// and the lines it prints on Wayland.
#pragma once

#include "CompositorWatch.h"
#include "ProgramUnderTest.h"
#include "ProtocolTrace.h"

#include <Process.h>
#include <SimLog.h>
#include <TestTime.h>
#include <WaylandCompositor.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

// Printed once at start where EGL_MAX_SWAP_INTERVAL is 1, as on Mesa.
inline const char* const capLine = "swapmeter: this display paces at most one frame per retrace "
                                   "(EGL_MAX_SWAP_INTERVAL 1): intervals above 1 are shown at the rate of 1\n";

inline std::string lostCompositorLine(const std::string& socketName)
{
    return "swapmeter: lost the connection to the Wayland compositor '" + socketName + "'\n";
}

// What the display does with the program's eglSwapInterval.
enum class Pacing {
    driver,           // nothing preloaded: the compositor's and Mesa's own
    honoursEvery,     // simulated, every interval honoured, as NVIDIA's driver does
    capsAtOne,        // simulated, intervals above 1 held by 1, as Mesa's Wayland EGL does
    driverLogged,     // the compositor's and Mesa's own, each call and swap logged
};

class WaylandRun {
public:
    WaylandRun(testsupport::WaylandCompositor& compositor, const std::string& name, Pacing pacing, double hz = 60.0)
        : _compositor(compositor), logPath(freshLogPath("wayland", name)), pacing(pacing), hz(hz)
    {
    }

    void start(testsupport::Environment extra = {})
    {
        testsupport::Environment env = _compositor.clientEnvironment();
        if (pacing != Pacing::driver) {
            env.emplace_back("LD_PRELOAD", simDisplayPreload());
            env.emplace_back("SWAPMETER_SIM_LOG", logPath);
            std::ostringstream rate;
            rate << hz;
            env.emplace_back("SWAPMETER_SIM_HZ", rate.str());
        }
        if (pacing == Pacing::capsAtOne)
            env.emplace_back("SWAPMETER_SIM_EGL_MAX_INTERVAL", "1");
        if (pacing == Pacing::driverLogged)
            env.emplace_back("SWAPMETER_SIM_EGL_REAL", "1");
        env.insert(env.end(), extra.begin(), extra.end());
        // No X display: a program that fell back to X11 would fail, not pass.
        program = std::make_unique<testsupport::Process>(testsupport::ProcessOptions{
            {programPath},
            env,
            {"DISPLAY", "WAYLAND_SOCKET", "SWAPMETER_SIM_EGL_MAX_INTERVAL", "SWAPMETER_SIM_EGL_REAL", "LD_PRELOAD"}});
    }

    // Waits until `frames` swaps have reached the display: the window is up and the loop runs.
    bool waitUntilRunning(std::size_t frames = 5)
    {
        return waitForLog([&](const simdisplay::SimLog& log) { return log.swaps.size() >= frames; },
                          testsupport::deadline(std::chrono::seconds(20)));
    }

    simdisplay::SimLog log() const { return simdisplay::readSimLog(logPath); }

    bool waitForLog(const std::function<bool(const simdisplay::SimLog&)>& done, std::chrono::milliseconds timeout) const
    {
        return simdisplay::waitForSimLog(logPath, done, timeout).has_value();
    }

    // `frames` more swaps than the log holds now.
    bool waitForFrames(std::size_t frames) const
    {
        const std::size_t now = log().swaps.size();
        return waitForLog([&](const simdisplay::SimLog& log) { return log.swaps.size() >= now + frames; },
                          testsupport::deadline(std::chrono::seconds(10)));
    }

    std::int64_t currentInterval() const
    {
        const simdisplay::SimLog now = log();
        return now.intervals.empty() ? 0 : now.intervals.back().value;
    }

    bool waitForInterval(std::int64_t expected) const
    {
        return waitForLog(
            [&](const simdisplay::SimLog& log) { return !log.intervals.empty() && log.intervals.back().value == expected; },
            testsupport::deadline(std::chrono::seconds(3)));
    }

    // What libwayland's trace on its stderr shows, for a run started with
    // WAYLAND_DEBUG=client (traced below).
    ProtocolTrace trace() const { return readProtocolTrace(program->stderrText()); }

    // Rereads the trace until `done` holds for it; the last one read either way.
    ProtocolTrace waitForTrace(const std::function<bool(const ProtocolTrace&)>& done,
                               std::chrono::milliseconds timeout) const
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        ProtocolTrace now = trace();
        while (!done(now) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            now = trace();
        }
        return now;
    }

    // The stderr a run that ends well has printed: the cap line where EGL's
    // maximum is 1, simulated or Mesa's own (the only driver the tests meet).
    std::string expectedStderr() const { return pacing == Pacing::honoursEvery ? "" : capLine; }

private:
    testsupport::WaylandCompositor& _compositor;

public:
    const std::string logPath;
    const Pacing pacing;
    const double hz;
    std::unique_ptr<testsupport::Process> program;
};

// The environment variable that has libwayland trace a client's protocol on its stderr.
inline const testsupport::Environment protocolTraced{{"WAYLAND_DEBUG", "client"}};

// A test on a compositor of its own, with an output of width x height, that
// is skipped, with the reason, when the compositor cannot start here.
template <typename Compositor, int width, int height>
class CompositorTest : public testing::Test {
protected:
    void SetUp() override
    {
        try {
            compositor = std::make_unique<Compositor>(width, height);
        } catch (const testsupport::CompositorUnavailable& unavailable) {
            GTEST_SKIP() << unavailable.what();
        }
    }

    void TearDown() override
    {
        if (compositor)
            expectCompositorLived(*compositor);
    }

    std::unique_ptr<Compositor> compositor;
};

// The frames' rate from the log's swaps from `first` on (boundaries: the
// simulated retraces, or when the driver paces, the times its swaps returned).
inline double swapRate(const simdisplay::SimLog& log, std::size_t first = 0)
{
    if (log.swaps.size() < first + 2)
        return 0.0;
    const double seconds = static_cast<double>(log.swaps.back().boundaryNs - log.swaps[first].boundaryNs) / 1e9;
    return seconds > 0.0 ? static_cast<double>(log.swaps.size() - first - 1) / seconds : 0.0;
}

} // namespace e2e
