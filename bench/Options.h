// What a bench run does: how many rounds and starts, how long each measurement
// lasts, the simulated display's rate, where it writes, and which program it
// weighs; read from the command line.
#pragma once

#include <string>

namespace bench {

struct Options {
    int rounds = 10;
    double warmupSeconds = 0.5;
    double measureSeconds = 1.5;
    int starts = 5;
    double simHz = 240.0;
    double simSeconds = 10.0;
    std::string outDir = SWAPMETER_BENCH_OUT;
    // Another build of the program, to weigh a change against the bare loop the same way.
    std::string program = SWAPMETER_BINARY;
    // The private X server's display, ":N"; empty: the first free number.
    std::string display;
};

// Throws on an unknown option or a missing value, naming every option.
Options parseOptions(int argc, char** argv);

} // namespace bench
