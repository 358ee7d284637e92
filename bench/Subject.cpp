/*
 * Runs one measured program as a child process on its own screen, with the swap counter preloaded,
 * and reads its frames from a record file shared with that library. The constructor launches it;
 * waitForFirstFrame must come before any measurement, since it also taps the key that brings up
 * the overlay. Between measurements the process can be stopped and continued by signals. Finally
 * end() asks it to quit, checks its exit status and returns its peak memory.
 */
#include "Subject.h"

#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace bench {

using namespace std::chrono_literals;

const char* subjectName(Subject s)
{
    switch (s) {
    case Subject::bare:
        return "bare GLX loop";
    case Subject::hidden:
        return "swapmeter, overlay hidden";
    case Subject::shown:
        return "swapmeter, overlay shown";
    }
    return "";
}

// Used in the names of record and log files, hence one short word without spaces.
const char* subjectTag(Subject s)
{
    switch (s) {
    case Subject::bare:
        return "bare";
    case Subject::hidden:
        return "hidden";
    case Subject::shown:
        return "shown";
    }
    return "";
}

void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

RunningSubject::RunningSubject(Subject subject, int screen, const Options& options, PrivateScreens& screens,
                               const std::string& tag, double simHz)
    : _subject(subject), _screen(screen), _screens(screens), _swaps(options.outDir + "/" + tag + ".swaps")
{
    // Done before the launch, because waitForFirstFrame takes a count other than zero as a frame
    // presented.
    _swaps.reset();
    testsupport::ProcessOptions process;
    process.argv = {subject == Subject::bare ? SWAPMETER_BARE_LOOP : options.program};
    process.unsetEnv = steeringVariables();
    process.setEnv = {{"DISPLAY", screens.screenName(screen)},
                      {"XDG_CACHE_HOME", options.outDir + "/cache"},
                      {bench::swapRecordVariable, _swaps.path()}};
    std::string preload = SWAPMETER_SWAPCOUNTER_LIBRARY;
    if (simHz > 0) {
        _simLog = options.outDir + "/" + tag + ".simlog";
        // A log left by an earlier run under the same tag must not be there for measurePacing to
        // read.
        std::remove(_simLog.c_str());
        // The counter first: it sees each swap after the simulated display has released it.
        preload += std::string(" ") + SWAPMETER_SIMDISPLAY_LIBRARY;
        process.setEnv.push_back({"SWAPMETER_SIM_HZ", std::to_string(simHz)});
        process.setEnv.push_back({"SWAPMETER_SIM_LOG", _simLog});
    }
    // Goes ahead of the counter too, as the loader searches preloaded libraries in the order
    // listed.
    const std::string preloadFirst = SWAPMETER_SIMDISPLAY_PRELOAD_FIRST;
    if (!preloadFirst.empty())
        preload = preloadFirst + " " + preload;
    process.setEnv.push_back({"LD_PRELOAD", preload});
    process.logStem = options.outDir + "/" + tag;
    process.endsWithParent = true;
    // The exec time goes into the same record as the first frame's, so that waitForFirstFrame can
    // subtract one from the other.
    process.execTimeNs = &_swaps.record().execNs;
    _process = std::make_unique<testsupport::Process>(process);
}

// Polls until a swap is counted, the deadline passes or the process ends. The result comes from
// the recorded times, so the 200 us polling step adds nothing to it: 85,000,000 ns between them
// returns 85 ms.
double RunningSubject::waitForFirstFrame()
{
    SwapRecord& record = _swaps.record();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (record.count.load() == 0 && std::chrono::steady_clock::now() < deadline && _process->running())
        std::this_thread::sleep_for(200us);
    if (record.count.load() == 0)
        throw std::runtime_error(std::string(subjectName(_subject)) + " presented no frame within 20 s: " +
                                 _process->stderrText());
    // Only now is there a window under the pointer to receive the key.
    if (_subject == Subject::shown)
        _screens.tapKey(_screen, XK_f);
    return static_cast<double>(record.firstNs.load() - record.execNs.load()) / 1e6;
}

void RunningSubject::pause()
{
    _process->signal(SIGSTOP);
}

void RunningSubject::resume()
{
    _process->signal(SIGCONT);
}

// Divides by the time between the last swaps of the two samples, not by the sleep, whose length
// can vary. 300 swaps over 1.5 s give 200 fps; no new swap gives 0.
double RunningSubject::measureFps(double warmupSeconds, double seconds)
{
    sleepSeconds(warmupSeconds);
    const SwapRecordFile::Sample begin = _swaps.sample();
    sleepSeconds(seconds);
    const SwapRecordFile::Sample end = _swaps.sample();
    if (end.count <= begin.count || end.lastNs <= begin.lastNs)
        return 0.0;
    return static_cast<double>(end.count - begin.count) / (static_cast<double>(end.lastNs - begin.lastNs) / 1e9);
}

long RunningSubject::overlayPixels()
{
    return _screens.litPixelsInOverlayCorner(_screen);
}

long RunningSubject::end()
{
    // A process stopped by pause() could neither handle SIGTERM nor read the Escape key until
    // continued.
    resume();
    if (_subject == Subject::bare)
        _process->signal(SIGTERM);
    else
        _screens.tapKey(_screen, XK_Escape);
    const auto status = _process->waitFor(5s);
    const std::string name = subjectName(_subject);
    if (!status)
        throw std::runtime_error(name + " did not end within 5 s: " + _process->stderrText());
    // The bare loop catches SIGTERM and returns 0, so even there death by a signal counts as a
    // failure.
    if (!status->exitedWith(0))
        throw std::runtime_error(name + " ended with " +
                                 (status->exitCode ? "status " + std::to_string(*status->exitCode)
                                                   : "signal " + std::to_string(status->signal.value_or(0))) +
                                 ": " + _process->stderrText());
    // In KiB; the callers divide by 1024 for MiB, so 51200 is reported as 50.0.
    return status->peakRssKb;
}

} // namespace bench
