#include "Measurements.h"

#include "Subject.h"

#include <SimLog.h>

#include <cstdio>
#include <memory>

namespace bench {

// The three run side by side, one screen each, and take turns: each round
// wakes one, lets it warm up, counts its frames and stops it again (SIGSTOP),
// so every subject is measured moments after the others, under the same load
// from whatever else the machine runs.
void measureUnpaced(const Options& options, PrivateScreens& screens, Results& results)
{
    std::vector<std::unique_ptr<RunningSubject>> running;
    for (int s = 0; s < 3; ++s) {
        running.push_back(std::make_unique<RunningSubject>(subjects[s], s, options, screens, subjectTag(subjects[s])));
        running.back()->waitForFirstFrame();
        sleepSeconds(0.3); // past its first frames before it waits
        running.back()->pause();
    }
    for (int round = 0; round < options.rounds; ++round) {
        for (int s = 0; s < 3; ++s) {
            running[s]->resume();
            results.fps[s].push_back(running[s]->measureFps(options.warmupSeconds, options.measureSeconds));
            running[s]->pause();
        }
        for (int s = 0; s < 3; ++s)
            results.ratio[s].push_back(results.fps[0][round] / results.fps[s][round]);
        std::fprintf(stderr, "round %2d: %7.1f %7.1f %7.1f fps (bare, hidden, shown)\n", round + 1,
                     results.fps[0][round], results.fps[1][round], results.fps[2][round]);
    }
    for (int s = 0; s < 3; ++s)
        running[s]->resume();
    sleepSeconds(0.3);
    for (int s = 0; s < 3; ++s)
        results.overlayPixels[s] = running[s]->overlayPixels();
    results.renderer = running[0]->stdoutText();
    for (int s = 0; s < 3; ++s)
        results.rssMiB[s] = static_cast<double>(running[s]->end()) / 1024.0;
}

// Fresh starts, one at a time, the overlay hidden as a user finds it, each
// after one of the bare loop's.
void measureStarts(const Options& options, PrivateScreens& screens, Results& results)
{
    for (int start = 0; start < options.starts; ++start) {
        {
            RunningSubject bare(Subject::bare, 0, options, screens, "start-bare-" + std::to_string(start + 1));
            results.bareFirstFrameMs.push_back(bare.waitForFirstFrame());
            bare.end();
        }
        RunningSubject program(Subject::hidden, 0, options, screens, "start-" + std::to_string(start + 1));
        results.firstFrameMs.push_back(program.waitForFirstFrame());
        sleepSeconds(0.5);
        results.startRssMiB.push_back(static_cast<double>(program.end()) / 1024.0);
    }
}

void measurePacing(const Options& options, PrivateScreens& screens, Results& results)
{
    for (int s = 0; s < 3; ++s) {
        RunningSubject subject(subjects[s], 0, options, screens, std::string("sim-") + subjectTag(subjects[s]),
                               options.simHz);
        subject.waitForFirstFrame();
        // Nothing reads the screen meanwhile: that would stall the server past a retrace.
        sleepSeconds(options.simSeconds);
        subject.end();
        results.pacing[s] = pacingOf(simdisplay::readSimLog(subject.simLog()));
    }
}

} // namespace bench
