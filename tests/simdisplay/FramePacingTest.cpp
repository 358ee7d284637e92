// The pacing checks the e2e tests rest on, against small logs: which frames are
// on time, which late (the machine's doing) and which faults (the program's or
// the display's), and when calls and swaps do not alternate.

#include "FramePacing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr double periodNs = 10e6; // 100 Hz: boundaries at multiples of 10 ms

simdisplay::SimLog parse(const std::vector<std::string>& lines)
{
    simdisplay::SimLog log;
    for (std::size_t i = 0; i < lines.size(); ++i)
        simdisplay::parseSimLogLine(lines[i], i, log);
    return log;
}

struct SpacingCase {
    const char* name;
    std::vector<std::string> lines;
    std::size_t frames, late, faults;
    std::optional<std::int64_t> maximum = std::nullopt; // the display's largest interval
};

void PrintTo(const SpacingCase& c, std::ostream* out) { *out << c.name; }

// Swap lines: boundary, k, arrival (ns), the interval held by and its setter; the
// first swap is boundary 0.
const SpacingCase spacingCases[] = {
    {"onTime",
     {"interval EXT 1 0", "swap 0 0 0 1 EXT", "interval EXT 1 1", "swap 10000000 1 4000000 1 EXT", "interval EXT 1 2",
      "swap 20000000 2 15000000 1 EXT"},
     2, 0, 0},
    {"onTimeAtTwo", {"interval EXT 2 0", "swap 0 0 0 2 EXT", "interval EXT 2 1", "swap 20000000 2 12000000 2 EXT"}, 1, 0, 0},
    // Its work ended after the retrace it was due at: the next one it is.
    {"lateFrame", {"interval EXT 1 0", "swap 0 0 0 1 EXT", "interval EXT 1 1", "swap 20000000 2 13000000 1 EXT"}, 1, 1, 0},
    {"heldPastItsRetrace", {"interval EXT 1 0", "swap 0 0 0 1 EXT", "interval EXT 1 1", "swap 20000000 2 9000000 1 EXT"}, 1, 0, 1},
    {"soonerThanTheInterval", {"interval EXT 2 0", "swap 0 0 0 2 EXT", "interval EXT 2 1", "swap 10000000 1 5000000 2 EXT"}, 1, 0,
     1},
    // The display held the swap by another interval than the frame's own call set.
    {"heldByAnotherInterval", {"interval EXT 1 0", "swap 0 0 0 1 EXT", "interval MESA 2 1", "swap 10000000 1 5000000 1 EXT"},
     1, 0, 1},
    {"notOnARetrace", {"interval EXT 1 0", "swap 0 0 0 1 EXT", "interval EXT 1 1", "swap 10500000 1 5000000 1 EXT"}, 1, 0, 1},
    // The frame's own call counts, not the previous frame's.
    {"newIntervalInThatFrame",
     {"interval EXT 1 0", "swap 0 0 0 1 EXT", "interval EXT 3 1", "swap 30000000 3 5000000 3 EXT", "interval EXT 1 2",
      "swap 40000000 4 32000000 1 EXT"},
     2, 0, 0},
    // EGL's calls are checked as GLX's are; where the display honours every
    // interval, 3 is three retraces.
    {"eglAtThree", {"interval EGL 3 0", "swap 0 0 0 3 EGL", "interval EGL 3 1", "swap 30000000 3 5000000 3 EGL"}, 1, 0, 0},
    // Where the display's maximum is 1, a frame asking for 3 is held by 1.
    {"cappedAtOne",
     {"interval EGL 3 0", "swap 0 0 0 1 EGL", "interval EGL 3 1", "swap 10000000 1 5000000 1 EGL", "interval EGL 2 2",
      "swap 20000000 2 15000000 1 EGL"},
     2, 0, 0, 1},
    {"capIgnored", {"interval EGL 3 0", "swap 0 0 0 3 EGL", "interval EGL 3 1", "swap 30000000 3 5000000 3 EGL"}, 1, 0, 1,
     1},
    {"heldPastTheCap", {"interval EGL 3 0", "swap 0 0 0 1 EGL", "interval EGL 3 1", "swap 20000000 2 5000000 1 EGL"}, 1, 0,
     1, 1},
    {"lateUnderTheCap", {"interval EGL 2 0", "swap 0 0 0 1 EGL", "interval EGL 2 1", "swap 20000000 2 12000000 1 EGL"}, 1, 1,
     0, 1},
};

class FrameSpacing : public testing::TestWithParam<SpacingCase> {};

TEST_P(FrameSpacing, SortsFramesIntoOnTimeLateAndFaults)
{
    const SpacingCase& c = GetParam();
    const simdisplay::SimLog log = parse(c.lines);
    ASSERT_TRUE(log.malformed.empty()) << log.malformed.front();
    ASSERT_EQ(simdisplay::checkOneCallPerFrame(log), "");
    const simdisplay::FrameReport report = simdisplay::checkSpacing(log, 1, periodNs, c.maximum);
    EXPECT_EQ(report.frames, c.frames);
    EXPECT_EQ(report.late, c.late);
    EXPECT_EQ(report.faults.size(), c.faults) << (report.faults.empty() ? "" : report.faults.front());
}

INSTANTIATE_TEST_SUITE_P(Logs, FrameSpacing, testing::ValuesIn(spacingCases),
                         testing::PrintToStringParamName());

struct OrderCase {
    const char* name;
    std::vector<std::string> lines;
    bool alternates;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

const OrderCase orderCases[] = {
    {"alternating", {"interval EXT 1 0", "swap 0 0 0 1 EXT", "interval EXT 1 1", "swap 10000000 1 1 1 EXT"}, true},
    {"swapFirst", {"swap 0 0 0 1 none", "interval EXT 1 1", "swap 10000000 1 1 1 EXT"}, false},
    {"twoCallsInAFrame", {"interval EXT 1 0", "interval EXT 1 1", "swap 0 0 0 1 EXT"}, false},
    {"frameWithoutACall", {"interval EXT 1 0", "swap 0 0 0 1 EXT", "swap 10000000 1 1 1 EXT"}, false},
    {"lastCallWithoutItsSwap", {"interval EXT 1 0", "swap 0 0 0 1 EXT", "interval EXT 1 1"}, false},
    {"empty", {}, false},
};

class FrameOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(FrameOrder, OneCallBeforeEachSwap)
{
    const OrderCase& c = GetParam();
    EXPECT_EQ(simdisplay::checkOneCallPerFrame(parse(c.lines)).empty(), c.alternates);
}

INSTANTIATE_TEST_SUITE_P(Logs, FrameOrder, testing::ValuesIn(orderCases),
                         testing::PrintToStringParamName());

} // namespace
