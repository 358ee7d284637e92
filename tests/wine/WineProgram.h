// swapmeter.exe under wine on a private X server of its own (an Xvfb of the
// depth asked for, an Xephyr whose screen can change size, or an Xorg with
// several monitors), with openbox if asked and the simulated display
// (libGL.so.1 from tests/simdisplay) at a chosen rate: starts it, finds its
// window, reads the display's log, and at the end stops every wine process of
// the binary's prefix (WinePrefix). Needs GoogleTest.
#pragma once

#include "WinePrefix.h"

#include <Process.h>
#include <SimLog.h>
#include <XClient.h>
#include <XorgDummyServer.h>
#include <XvfbServer.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Openbox;

namespace winetest {

struct WineRunOptions {
    int width = 320;
    int height = 240;
    double simHz = 60.0; // 0: the server's own GL, unpaced
    bool windowManager = false;
    // The program to run (a Linux path; empty: the build's), where, and the
    // environment that differs from the prefix's (replacing its entries).
    std::string exe = {};
    std::string workingDirectory = {};
    std::vector<std::pair<std::string, std::string>> environment = {};
    int depth = 24;
    // Xvfb's extra arguments, e.g. {"-extension", "GLX"}.
    std::vector<std::string> serverArguments = {};
    // An Xephyr (ResizeableServer) instead of an Xvfb; its depth is its host's.
    bool resizeable = false;
    // Several monitors: an Xorg with the dummy driver (XorgDummyServer, root
    // only) lit as these say, instead of an Xvfb of width x height.
    std::vector<testsupport::OutputSetup> monitors = {};
};

class WineProgram {
public:
    // `name` tells this run's files from others'.
    WineProgram(const std::string& name, const WineRunOptions& options);
    ~WineProgram();
    WineProgram(const WineProgram&) = delete;
    WineProgram& operator=(const WineProgram&) = delete;

    // Starts the program; once its window is there and it has swapped a few
    // frames, gives the window the keyboard. Fails the test otherwise.
    void start();
    // Starts the program and returns at once; `adjust` may change how (where
    // its stderr goes, say).
    void launch(const std::function<void(testsupport::ProcessOptions&)>& adjust = {});

    const std::string& displayName() const;
    // The screen's new size, as a mode change gives it; only with `resizeable`.
    void resizeScreen(int width, int height);
    // The monitors lit anew, as XorgDummyServer::setLayout does; only with `monitors`.
    void setMonitors(const std::vector<testsupport::OutputSetup>& monitors);
    testsupport::XClient& client() { return *_client; }
    testsupport::Process& process() { return *_program; }
    unsigned long window() const { return _window; }
    const WineRunOptions& options() const { return _options; }
    const std::string& logPath() const { return _logPath; }
    double startSeconds() const { return _startSeconds; }

    simdisplay::SimLog log() const { return simdisplay::readSimLog(_logPath); }
    std::optional<simdisplay::SimLog> waitForLog(const std::function<bool(const simdisplay::SimLog&)>& done,
                                                 std::chrono::milliseconds timeout) const;
    // The value of the last interval call, 0 before any.
    std::int64_t currentInterval() const;
    // Taps the key and waits until the frames call the interval with `expected`.
    bool tapAndWaitForInterval(unsigned long keysym, std::int64_t expected);
    // Waits for `frames` more swaps than the log holds now.
    bool waitForFrames(std::size_t frames) const;

    // Escape, then the program's end; nothing if it still runs at the deadline.
    std::optional<testsupport::ExitStatus> quitWithEscape();

private:
    WineRunOptions _options;
    std::string _logPath;
    std::unique_ptr<testsupport::XvfbServer> _server;
    std::unique_ptr<testsupport::ResizeableServer> _resizeableServer;
    testsupport::XorgDummyServer* _monitorServer = nullptr; // _server, when it is one
    std::unique_ptr<testsupport::XClient> _client;
    std::unique_ptr<Openbox> _windowManager;
    std::unique_ptr<testsupport::Process> _program;
    unsigned long _window = 0;
    std::chrono::steady_clock::time_point _launchedAt;
    double _startSeconds = 0.0;
};

} // namespace winetest
