#include "Pacing.h"

#include <cstdint>

namespace bench {

Pacing pacingOf(const simdisplay::SimLog& log)
{
    Pacing pacing;
    const simdisplay::Swap* previous = nullptr;
    for (const simdisplay::Swap& swap : log.swaps) {
        ++pacing.swaps;
        // Each swap names the interval it was held by: a late one at a longer interval is no miss.
        if (previous && swap.interval == 1 && swap.k - previous->k >= 2) {
            const double at = static_cast<double>(swap.boundaryNs - log.swaps.front().boundaryNs) / 1e9;
            const long missed = static_cast<long>(swap.k - previous->k - 1);
            ++pacing.lateSwaps;
            pacing.missedVblanks += missed;
            pacing.lateAtSeconds.push_back(at);
            if (at > 1.0)
                pacing.missedAfterWarmup += missed;
        }
        previous = &swap;
    }
    return pacing;
}

} // namespace bench
