// Reads the log that swapmeter_simdisplay writes (SWAPMETER_SIM_LOG): one line
// per event, in the order they happened (the whole format, and the retrace
// timeline behind it, is described at the top of SimDisplay.cpp):
//     interval <extension> <value> <t_ns>   a swap-interval call: EXT, MESA or SGI,
//                                           the value given, CLOCK_MONOTONIC ns
//     swap <boundary_t_ns> <k> <arrival_t_ns> <interval> <extension>
//                                           a buffer swap: the simulated retrace it
//                                           was released at (CLOCK_MONOTONIC ns),
//                                           that retrace's index, when the call
//                                           came (the frame's work was done then),
//                                           the interval it was held by, and whose
//                                           function set that interval: EXT, MESA,
//                                           SGI, or none before any call
//     stall <function> <t_ns>               a stall the test asked for beginning:
//                                           glXQueryExtensionsString or
//                                           glXMakeContextCurrent, CLOCK_MONOTONIC ns
//     configs <count> <first_depth>         glXChooseFBConfig reordered
//                                           (SWAPMETER_SIM_ARGB_FIRST=1): how many, and
//                                           the first one's visual depth
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace simdisplay {

// A swap-interval call.
struct IntervalCall {
    std::size_t line = 0;  // position among all the log's whole lines, from 0
    std::string extension; // "EXT", "MESA" or "SGI"
    std::int64_t value = 0;
    std::int64_t tNs = 0; // CLOCK_MONOTONIC
};

// A buffer swap, at the simulated retrace it was released at.
struct Swap {
    std::size_t line = 0;
    std::int64_t boundaryNs = 0; // CLOCK_MONOTONIC
    std::int64_t k = 0;          // the retrace's index
    std::int64_t arrivalNs = 0;  // CLOCK_MONOTONIC
    std::int64_t interval = 0;   // the interval the display held it by
    std::string extension;       // whose call set it: "EXT", "MESA", "SGI" or "none"
};

// A glXChooseFBConfig answer the simulated display reordered.
struct ConfigList {
    std::size_t line = 0;
    int count = 0;
    int firstDepth = 0;
};

// A stall (SWAPMETER_SIM_STALL_QUERY_MS, SWAPMETER_SIM_STALL_MAKECURRENT_MS) beginning.
struct Stall {
    std::size_t line = 0;
    std::string function; // "glXQueryExtensionsString" or "glXMakeContextCurrent"
    std::int64_t tNs = 0; // CLOCK_MONOTONIC
};

struct SimLog {
    std::vector<IntervalCall> intervals;
    std::vector<Swap> swaps;
    std::vector<Stall> stalls;
    std::vector<ConfigList> configLists;
    // Whole lines of none of these kinds, verbatim.
    std::vector<std::string> malformed;
    // The file ended in a line without its newline (a write still to come, or
    // a program that ended mid-line); it is in none of the vectors.
    bool incompleteTail = false;
    // The file could not be opened (not made yet: no event happened).
    bool missing = false;
};

// Reads what the file holds now; the program may still be writing it.
SimLog readSimLog(const std::string& path);

// One line, without its newline, into `log` as line number `line`.
void parseSimLogLine(const std::string& text, std::size_t line, SimLog& log);

// Rereads the log until `done` holds for what it holds, which is returned;
// nothing once the timeout has passed.
std::optional<SimLog> waitForSimLog(const std::string& path, const std::function<bool(const SimLog&)>& done,
                                    std::chrono::milliseconds timeout);

// The log's clock (CLOCK_MONOTONIC) now, in nanoseconds.
std::int64_t monotonicNs();

} // namespace simdisplay
