// What a simulated display's log says about the frames it shows: whether each
// frame made exactly one swap-interval call before its swap, and whether each
// swap came that interval after the previous one. A swap that came later is a
// late frame only when the frame's work was not done by its due retrace: that
// is the machine's doing (it gave the program no CPU in time), not the
// program's, and a few are allowed; anything else is a fault.
#pragma once

#include "SimLog.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simdisplay {

// Empty when interval calls and swaps alternate, beginning with a call and
// ending with a swap; otherwise where the order breaks.
std::string checkOneCallPerFrame(const SimLog& log);

struct FrameReport {
    std::size_t frames = 0; // swaps checked against their previous one
    std::size_t late = 0;
    double worstLateWorkMs = 0.0; // the longest work of a late frame
    std::vector<std::string> faults; // each one fails the test
    std::vector<std::string> lateFrames; // one line each, for the record

    // At most one frame in ten may be late.
    bool lateWithinAllowance() const { return late * 10 <= frames; }
};

// Swaps from index `firstSwap` on (at least 1), each against the one before it,
// in a log where checkOneCallPerFrame holds, so swap i belongs to interval call i.
// On a display whose largest interval is `maximum` (EGL_MAX_SWAP_INTERVAL), a
// frame that asks for more is held by that maximum and spaced by it.
FrameReport checkSpacing(const SimLog& log, std::size_t firstSwap, double periodNs,
                         std::optional<std::int64_t> maximum = std::nullopt);

} // namespace simdisplay
