/*
 * Starts from the default settings and lets each flag overwrite one of them, so a repeated flag
 * keeps its last value; bad input leaves as an exception, which the bench's main prints before
 * returning 1.
 */
#include "Options.h"

#include <algorithm>
#include <stdexcept>

namespace bench {

Options parseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances i past the value it returns, so a branch must call it once only and the loop
        // then resumes at the next flag.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        // Counts below 1 are raised to 1, so "--rounds 0" still runs one round; text that is no
        // number makes std::stoi throw.
        if (a == "--rounds")
            o.rounds = std::max(1, std::stoi(value()));
        else if (a == "--warmup")
            o.warmupSeconds = std::stod(value());
        else if (a == "--seconds")
            o.measureSeconds = std::stod(value());
        else if (a == "--starts")
            o.starts = std::max(1, std::stoi(value()));
        else if (a == "--sim-hz")
            o.simHz = std::stod(value());
        else if (a == "--sim-seconds")
            o.simSeconds = std::stod(value());
        else if (a == "--out")
            o.outDir = value();
        else if (a == "--program")
            o.program = value();
        else if (a == "--display") {
            // Accepts the number with or without its colon: "7" and ":7" both give ":7".
            o.display = value();
            if (o.display.empty() || o.display[0] != ':')
                o.display = ":" + o.display;
        }
        else
            throw std::runtime_error("unknown option " + a +
                                     " (options: --rounds N --warmup S --seconds S --starts N --sim-hz HZ"
                                     " --sim-seconds S (0: none) --out DIR --program PATH --display :N)");
    }
    return o;
}

} // namespace bench
