// Text the program did not write, as it reaches the user: control characters
// escaped, a huge line cut keeping its cause, a library's line named by its
// library, and repeats and floods held back.

#include "OutsideText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

namespace {

using platform::LineFilter;
using namespace std::chrono_literals;

struct TextCase {
    const char* name;
    std::string text;
    std::string shown;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class ShownLine : public testing::TestWithParam<TextCase> {};

TEST_P(ShownLine, EscapesControlCharactersAndCutsInTheMiddle)
{
    EXPECT_EQ(platform::shownLine(GetParam().text, 30), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ShownLine,
    testing::Values(TextCase{"plain", "no display", "no display"},
                    // An X server's reason with a terminal's escape sequence and a bell.
                    TextCase{"escapeAndBell", "go \x1b[2Jaway\a", "go \\x1b[2Jaway\\x07"},
                    TextCase{"newlinesAndDelete", "a\nb\rc\x7f", "a\\x0ab\\x0dc\\x7f"},
                    TextCase{"utf8Kept", "Ünïcødé", "Ünïcødé"},
                    TextCase{"exactlyTheLimit", std::string(30, 'x'), std::string(30, 'x')},
                    // Two thirds of the limit from the start, one from the end.
                    TextCase{"cut", "'" + std::string(100, 'x') + "': no server",
                             "'" + std::string(19, 'x') + " … 83 bytes left out …  no server"},
                    // Never inside a character: the cut moves back to its first byte.
                    TextCase{"cutBeforeACharacter", std::string(19, 'a') + "é" + std::string(60, 'b'),
                             std::string(19, 'a') + " … 52 bytes left out … " + std::string(10, 'b')}),
    testing::PrintToStringParamName());

struct StrayCase {
    const char* name;
    const char* line;
    const char* message;
};

void PrintTo(const StrayCase& c, std::ostream* out) { *out << c.name; }

class StrayLine : public testing::TestWithParam<StrayCase> {};

TEST_P(StrayLine, IsNamedByItsLibrary)
{
    EXPECT_EQ(platform::strayLineMessage(GetParam().line), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StrayLine,
    testing::Values(
        StrayCase{"mesaLoader", "libGL error: MESA-LOADER: failed to open swrast: x",
                  "Mesa: libGL error: MESA-LOADER: failed to open swrast: x"},
        StrayCase{"mesaOption", "ATTENTION: default value of option vblank_mode overridden by environment.",
                  "Mesa: ATTENTION: default value of option vblank_mode overridden by environment."},
        StrayCase{"lavapipe", "WARNING: lavapipe is not a conformant vulkan implementation, testing use only.",
                  "Mesa: WARNING: lavapipe is not a conformant vulkan implementation, testing use only."},
        StrayCase{"fontconfigNamesItself", "Fontconfig error: Cannot load default config file",
                  "Fontconfig: error: Cannot load default config file"},
        StrayCase{"xlibNamesItself", "Xlib:  extension \"RANDR\" missing", "Xlib: extension \"RANDR\" missing"},
        StrayCase{"unknown", "Adding parent", "a library: Adding parent"},
        StrayCase{"trailingBlanks", "Fontconfig warning: x \r", "Fontconfig: warning: x"},
        StrayCase{"blank", "  \t", ""}, StrayCase{"empty", "", ""}),
    testing::PrintToStringParamName());

TEST(LineFilter, PrintsALineOnce)
{
    LineFilter filter;
    const auto t = LineFilter::Clock::now();
    EXPECT_EQ(filter.admit("FT_Load_Char(...) error 0x88", t), "FT_Load_Char(...) error 0x88");
    for (int i = 1; i < 1000; ++i)
        EXPECT_EQ(filter.admit("FT_Load_Char(...) error 0x88", t + i * 1ms), "");
    EXPECT_EQ(filter.admit("another", t + 2s), "another");
}

TEST(LineFilter, CollapsesAFloodToOneNoteUntilItSlows)
{
    LineFilter filter;
    const auto t = LineFilter::Clock::now();
    int printed = 0, notes = 0;
    // 820 distinct lines a second for two seconds.
    for (int i = 0; i < 1640; ++i) {
        const std::string admitted = filter.admit("line " + std::to_string(i), t + i * 1220us);
        printed += !admitted.empty() && admitted != platform::droppedLinesNote;
        notes += admitted == platform::droppedLinesNote;
    }
    EXPECT_EQ(notes, 1);
    EXPECT_GE(printed, static_cast<int>(LineFilter::burst));
    EXPECT_LE(printed, static_cast<int>(LineFilter::burst + 2 * LineFilter::perSecond + 1));
    // Once quiet for long enough, lines pass again, and a new flood is said again.
    EXPECT_EQ(filter.admit("after the flood", t + 60s), "after the flood");
    for (int i = 0; i < 500; ++i)
        notes += filter.admit("again " + std::to_string(i), t + 61s + i * 1us) == platform::droppedLinesNote;
    EXPECT_EQ(notes, 2);
}

} // namespace
