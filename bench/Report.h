// The bench's one table: the machine and its load, the unpaced frame times
// against the bare loop's with their targets, start-up and memory, pacing on
// the simulated display, and the figures of every round.
#pragma once

#include "Measurements.h"
#include "Options.h"

#include <string>

namespace bench {

// /proc/loadavg's three averages.
std::string loadAverage();

void printResults(const Options& options, const Results& results, const std::string& loadBefore,
                  const std::string& loadAfter);

} // namespace bench
