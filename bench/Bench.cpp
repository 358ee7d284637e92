// swapmeter_bench: how much of a frame swapmeter's own work takes. On one
// private Xvfb it runs a bare GLX loop and swapmeter with its overlay hidden
// and shown, taking turns, counts their presented frames through the swap
// counter it preloads, times exec to the first frame, takes the peak RSS, and
// counts missed retraces on the simulated display. Prints one table.
//

#include "Measurements.h"
#include "Options.h"
#include "PrivateScreens.h"
#include "Report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>

namespace {

// Every process the bench starts is killed when the bench ends, however it
// ends, so no Xvfb or program outlives an interrupted run. Handled rather than
// left to the default, which a shell may have set to ignore (a background job).
void endBench(int sig)
{
    _exit(128 + sig);
}

int runBench(const bench::Options& options)
{
    mkdir(options.outDir.c_str(), 0755);
    mkdir((options.outDir + "/cache").c_str(), 0755);
    const std::string loadBefore = bench::loadAverage();
    bench::PrivateScreens screens(options.outDir + "/xvfb", options.display);
    bench::Results results;
    bench::measureUnpaced(options, screens, results);
    bench::measureStarts(options, screens, results);
    if (options.simSeconds > 0)
        bench::measurePacing(options, screens, results);
    bench::printResults(options, results, loadBefore, bench::loadAverage());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGINT, endBench);
    std::signal(SIGTERM, endBench);
    try {
        return runBench(bench::parseOptions(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "swapmeter_bench: %s\n", e.what());
        return 1;
    }
}
