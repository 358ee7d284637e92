// What the bench measures: the bare GLX loop and swapmeter with its overlay
// hidden and shown, and one of them running on a screen of the private X
// server, its presented frames counted through its own swap record.
#pragma once

#include "Options.h"
#include "PrivateScreens.h"
#include "SwapRecordFile.h"

#include <Process.h>

#include <memory>
#include <string>

namespace bench {

enum class Subject { bare, hidden, shown };
constexpr Subject subjects[] = {Subject::bare, Subject::hidden, Subject::shown};

const char* subjectName(Subject s); // as the table names it
const char* subjectTag(Subject s);  // in its files' names

void sleepSeconds(double seconds);

class RunningSubject {
public:
    // Started on `screen`; with simHz, on the simulated display at that rate.
    // Its files are <outDir>/<tag>.*.
    RunningSubject(Subject subject, int screen, const Options& options, PrivateScreens& screens,
                   const std::string& tag, double simHz = 0.0);

    // Exec to the first presented frame, in ms; throws if none comes. The
    // shown subject gets its f once it has drawn.
    double waitForFirstFrame();

    void pause();
    void resume();

    // Presented frames per second over `seconds`, after `warmupSeconds`.
    double measureFps(double warmupSeconds, double seconds);

    long overlayPixels();

    // Ends it as a user would (Escape; SIGTERM for the bare loop); returns its
    // peak RSS in KiB. Throws unless it ends by itself with status 0.
    long end();

    std::string stdoutText() const { return _process->stdoutText(); }
    const std::string& simLog() const { return _simLog; }

private:
    Subject _subject;
    int _screen;
    PrivateScreens& _screens;
    SwapRecordFile _swaps;
    std::string _simLog;
    std::unique_ptr<testsupport::Process> _process; // killed on destruction if still running
};

} // namespace bench
