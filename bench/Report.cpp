/*
 * Reduces the collected Results to medians and maxima and prints them to stdout, with a verdict
 * beside each figure that has a target. The samples are left in the order they were taken, so the
 * closing lines can list them round by round and start by start. A missed target changes only the
 * printed text, not the control flow.
 */
#include "Report.h"

#include "Subject.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace bench {

namespace {

// Takes a copy to sort, since printResults still needs the caller's values in round order. An even
// count averages the middle two: 1, 2, 3, 10 gives 2.5. No values give 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::string cpuModel()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) {
            // The first matching line is enough. Adding 2 skips the colon and the space after it,
            // leaving only the model's name.
            const std::size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    return "unknown";
}

// Makes the bare loop's two lines of output fit the machine line: "renderer: A", newline,
// "version: B", newline becomes "renderer: A;version: B", the trailing separator being trimmed.
std::string oneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ';');
    while (!text.empty() && (text.back() == ';' || text.back() == ' '))
        text.pop_back();
    return text;
}

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

void printPacing(const Options& options, const Pacing (&pacing)[3])
{
    std::printf("\nsimulated display %.0f Hz, %.0f s, interval 1 %7s %11s %14s %12s\n", options.simHz,
                options.simSeconds, "swaps", "late swaps", "missed vblanks", "after 1 s");
    for (int s = 0; s < 3; ++s) {
        std::printf("%-34s %10ld %11ld %14ld %12ld", subjectName(subjects[s]), pacing[s].swaps, pacing[s].lateSwaps,
                    pacing[s].missedVblanks, pacing[s].missedAfterWarmup);
        // The bare loop is the reference and gets no verdict; the other two are held to zero
        // missed retraces over the whole run, its first second included.
        if (s != 0)
            std::printf("  0 %s", verdict(pacing[s].missedVblanks == 0));
        if (!pacing[s].lateAtSeconds.empty()) {
            std::printf("  late at");
            // Lists at most eight times; a ninth is replaced by the dots printed below.
            for (std::size_t i = 0; i < pacing[s].lateAtSeconds.size() && i < 8; ++i)
                std::printf(" %.2f", pacing[s].lateAtSeconds[i]);
            std::printf(pacing[s].lateAtSeconds.size() > 8 ? " ... s" : " s");
        }
        std::printf("\n");
    }
}

} // namespace

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void printResults(const Options& options, const Results& r, const std::string& loadBefore,
                  const std::string& loadAfter)
{
    // Each ratio compares two rates from the same round, so load that slows a whole round largely
    // cancels out. A bare 1000 fps against 800 gives 1.25, a frame a quarter longer.
    const double ratioHidden = median(r.ratio[1]);
    const double ratioShown = median(r.ratio[2]);
    const double firstMedian = median(r.firstFrameMs);
    // Dereferencing max_element needs a non-empty vector; parseOptions keeps starts at 1 or more
    // and measureStarts adds one time per start.
    const double firstMax = *std::max_element(r.firstFrameMs.begin(), r.firstFrameMs.end());

    std::printf("swapmeter bench: private Xvfb, %d screens of %dx%dx24; %d rounds, %.1f s counted after %.1f s\n",
                screenCount, screenWidth, screenHeight, options.rounds, options.measureSeconds,
                options.warmupSeconds);
    std::printf("machine: %ld cores, %s; %s\n", sysconf(_SC_NPROCESSORS_ONLN), cpuModel().c_str(),
                oneLine(r.renderer).c_str());
    std::printf("load average before %s, after %s; build %s\n\n", loadBefore.c_str(), loadAfter.c_str(),
                SWAPMETER_BENCH_BUILD_TYPE);

    std::printf("%-34s %10s %10s %16s  %s\n", "unpaced (plain Xvfb), median", "fps", "frame ms", "time / bare",
                "target");
    for (int s = 0; s < 3; ++s) {
        const double f = median(r.fps[s]);
        // The last column is the median of the rounds' ratios, so it need not equal the quotient
        // of the medians in the fps column.
        std::printf("%-34s %10.1f %10.3f %16.3f", subjectName(subjects[s]), f, 1000.0 / f, median(r.ratio[s]));
        if (s == 1)
            std::printf("  <= 1.05 %s", verdict(ratioHidden <= 1.05));
        if (s == 2)
            std::printf("  <= 1.10 %s", verdict(ratioShown <= 1.10));
        std::printf("\n");
    }
    // Lit pixels with the overlay shown must outnumber those with it hidden; equal counts, or a
    // shown screenshot that came back empty as -1, print this note.
    if (r.overlayPixels[2] <= r.overlayPixels[1])
        std::printf("%-34s (the overlay was not seen where it should be shown)\n", "");

    std::printf("\n%-34s %10s %10s\n", "start-up and memory", "median", "max");
    // The target is judged on the slowest start, not the median: a median of 120 ms with a maximum
    // of 160 is missed.
    std::printf("%-34s %10.1f %10.1f  <= 150 %s\n", "exec to first frame, ms", firstMedian, firstMax,
                verdict(firstMax <= 150.0));
    std::printf("%-34s %10.1f %10.1f\n", "  the bare loop's, for comparison", median(r.bareFirstFrameMs),
                *std::max_element(r.bareFirstFrameMs.begin(), r.bareFirstFrameMs.end()));
    std::printf("%-34s %10.1f %10.1f\n", "peak RSS MiB, fresh start", median(r.startRssMiB),
                *std::max_element(r.startRssMiB.begin(), r.startRssMiB.end()));
    for (int s = 0; s < 3; ++s)
        std::printf("%-34s %10.1f\n", (std::string("peak RSS MiB, ") + subjectName(subjects[s])).c_str(), r.rssMiB[s]);

    // The same condition decides in runBench whether pacing is measured. Without it the zeros of
    // an unmeasured Pacing would be printed as a met target.
    if (options.simSeconds > 0)
        printPacing(options, r.pacing);
    std::printf("\nfps by round (bare/hidden/shown):");
    // Indexing by round relies on measureUnpaced having added one rate per subject in each round.
    for (int round = 0; round < options.rounds; ++round)
        std::printf(" %.0f/%.0f/%.0f", r.fps[0][round], r.fps[1][round], r.fps[2][round]);
    std::printf("\nexec to first frame by start, ms:");
    for (double ms : r.firstFrameMs)
        std::printf(" %.1f", ms);
    std::printf("\nlogs and records: %s\n", options.outDir.c_str());
}

} // namespace bench
