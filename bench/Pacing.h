// How a subject's swaps met the simulated display's retraces, from the
// display's log: the late swaps at interval 1 and the retraces they missed.
#pragma once

#include <SimLog.h>

#include <vector>

namespace bench {

struct Pacing {
    long swaps = 0;
    long lateSwaps = 0;         // swaps whose retrace index is 2 or more past the previous one's, at interval 1
    long missedVblanks = 0;     // the retraces those skipped
    long missedAfterWarmup = 0; // of those, the ones more than a second after the first swap
    std::vector<double> lateAtSeconds; // when, after the first swap
};

Pacing pacingOf(const simdisplay::SimLog& log);

} // namespace bench
