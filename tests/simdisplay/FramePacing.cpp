/*
 * Checks a simulated display's log for frame pacing in two passes. The first merges interval calls
 * and swaps into log order and requires them to alternate, giving back the first break as text or
 * an empty string. The second pairs the two lists by index and measures each swap against the one
 * before it, so a pair stands for one frame only if the first pass succeeded.
 */
#include "FramePacing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>

namespace simdisplay {

std::string checkOneCallPerFrame(const SimLog& log)
{
    // Whole lines, in the order written: an interval line must come right before each swap line.
    std::vector<std::pair<std::size_t, bool>> lines; // line, is a swap
    for (const auto& call : log.intervals)
        lines.emplace_back(call.line, false);
    for (const auto& swap : log.swaps)
        lines.emplace_back(swap.line, true);
    std::sort(lines.begin(), lines.end());
    if (lines.empty())
        return "no interval call and no swap";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool swapHere = i % 2 == 1;
        if (lines[i].second != swapHere) {
            std::ostringstream out;
            out << "log line " << lines[i].first << " is " << (lines[i].second ? "a swap" : "an interval call")
                << " where " << (swapHere ? "the frame's swap" : "the next frame's interval call") << " belongs";
            return out.str();
        }
    }
    if (!lines.back().second)
        return "the last interval call has no swap";
    return {};
}

FrameReport checkSpacing(const SimLog& log, std::size_t firstSwap, double periodNs)
{
    FrameReport report;
    // Starts at 1 at the earliest, because each swap needs a predecessor.
    for (std::size_t i = std::max<std::size_t>(firstSwap, 1); i < log.swaps.size() && i < log.intervals.size(); ++i) {
        const Swap& previous = log.swaps[i - 1];
        const Swap& swap = log.swaps[i];
        const std::int64_t interval = log.intervals[i].value;
        const std::int64_t periods = swap.k - previous.k;
        const double offBoundaryNs =
            static_cast<double>(swap.boundaryNs - previous.boundaryNs) - static_cast<double>(periods) * periodNs;
        ++report.frames;
        std::ostringstream what;
        what << "swap " << i << ": interval " << interval << ", " << periods << " retraces after the previous";
        // The checks run from cause to effect and each fault ends the frame's turn, so a frame is
        // reported once at most.
        if (swap.interval != interval) {
            report.faults.push_back(what.str() + ", held by interval " + std::to_string(swap.interval) +
                                    " from " + swap.extension + ": not the frame's call");
            continue;
        }
        if (std::abs(offBoundaryNs) > 2.0) {
            report.faults.push_back(what.str() + ", not on a retrace");
            continue;
        }
        if (periods < interval) {
            report.faults.push_back(what.str() + ": sooner than the interval");
            continue;
        }
        if (periods == interval)
            continue;
        // Later than the interval: only a frame whose work outlasted it may be.
        const double dueNs = static_cast<double>(previous.boundaryNs) + static_cast<double>(interval) * periodNs;
        const double workMs = static_cast<double>(swap.arrivalNs - previous.boundaryNs) / 1e6;
        what << ", its work took " << workMs << " ms";
        // With interval 1 and a 16.7 ms period, a swap shown after two retraces is a fault if it
        // arrived at 10 ms, but merely counted as late if it arrived at 20 ms.
        if (static_cast<double>(swap.arrivalNs) <= dueNs) {
            report.faults.push_back(what.str() + ", done before its due retrace: held too long");
            continue;
        }
        ++report.late;
        report.worstLateWorkMs = std::max(report.worstLateWorkMs, workMs);
        report.lateFrames.push_back(what.str());
    }
    return report;
}

} // namespace simdisplay
