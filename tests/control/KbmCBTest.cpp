// The control state as the keyboard thread drives it: sequences of key events
// and the fields they must leave behind.

#include <KbmCB.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Selects the handler that gets the code, and the same code can differ by route: 0xFF1B through
// specialKeyPress sets done, through keyPress it changes nothing.
enum class Op { key, special, shutdown };

struct Event {
    Op op;
    // Unused for shutdown, where the table passes 0.
    std::uint32_t key;
};

// Compared once, after the last event, so a state in between needs a case of its own.
struct Expected {
    bool done;
    std::int32_t swapInterval;
    bool showFrameRate;
};

struct Case {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    // Stored over the constructor's 1 before the first event, which lets a case begin at INT_MAX.
    std::int32_t startInterval;
    std::vector<Event> events;
    Expected expected;
};

constexpr std::uint32_t escape = 0xFF1B, up = 0xFF52, down = 0xFF54, left = 0xFF51, right = 0xFF53;

// The interval stays within 1 to INT_MAX. Up at 1 is dropped rather than remembered, so Up then
// Down from 1 gives 2, not 1. The code 0x66 + 0x100 is 0x166, whose low byte is 'f': a handler
// that cut codes to a byte would show the overlay here.
const Case cases[] = {
    {"fShowsTheOverlay", 1, {{Op::key, 'f'}}, {false, 1, true}},
    {"fTwiceRestoresIt", 1, {{Op::key, 'f'}, {Op::key, 'f'}}, {false, 1, false}},
    {"capitalFIsNotF", 1, {{Op::key, 'F'}}, {false, 1, false}},
    {"fAsASpecialKeyIsNotF", 1, {{Op::special, 'f'}}, {false, 1, false}},
    {"escapeEnds", 1, {{Op::special, escape}}, {true, 1, false}},
    {"secondEscapeChangesNothing", 1, {{Op::special, escape}, {Op::special, escape}}, {true, 1, false}},
    {"escapeAsACharacterDoesNothing", 1, {{Op::key, escape}}, {false, 1, false}},
    {"shutdownEndsLikeEscape", 1, {{Op::shutdown, 0}}, {true, 1, false}},
    {"upAtOneStaysAtOne", 1, {{Op::special, up}, {Op::special, up}}, {false, 1, false}},
    {"downAddsOne", 1, {{Op::special, down}}, {false, 2, false}},
    {"downThenUpReturns", 5, {{Op::special, down}, {Op::special, up}}, {false, 5, false}},
    {"upThenDownFromOneEndsAtTwo", 1, {{Op::special, up}, {Op::special, down}}, {false, 2, false}},
    {"leftAndRightChangeNothing", 3, {{Op::special, left}, {Op::special, right}}, {false, 3, false}},
    {"otherKeysChangeNothing", 3,
     {{Op::key, 'q'}, {Op::key, ' '}, {Op::special, 0xFFE1}, {Op::special, 0xFF0D}, {Op::key, 0x66 + 0x100}},
     {false, 3, false}},
    {"downAtIntMaxSaturates", INT_MAX, {{Op::special, down}, {Op::special, down}}, {false, INT_MAX, false}},
    {"upFromIntMaxStepsDown", INT_MAX, {{Op::special, up}}, {false, INT_MAX - 1, false}},
    {"keysAfterEscapeStillApply", 1, {{Op::special, escape}, {Op::special, down}, {Op::key, 'f'}},
     {true, 2, true}},
};

// PrintToStringParamName builds the test names from this output.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class KbmCBTest : public testing::TestWithParam<Case> {};

TEST_P(KbmCBTest, LeavesTheExpectedState)
{
    const Case& c = GetParam();
    // A new object for each case, so no state carries over; the ref_ptr's count frees it.
    Producer::ref_ptr<KbmCB> kbm = new KbmCB;
    kbm->swapInterval.store(c.startInterval);
    for (const Event& e : c.events) {
        const auto key = static_cast<Producer::KeyCharacter>(e.key);
        switch (e.op) {
        case Op::key: kbm->keyPress(key); break;
        case Op::special: kbm->specialKeyPress(key); break;
        case Op::shutdown: kbm->shutdown(); break;
        }
    }
    // EXPECT rather than ASSERT, so one failing case reports all three fields.
    EXPECT_EQ(kbm->done.load(), c.expected.done);
    EXPECT_EQ(kbm->swapInterval.load(), c.expected.swapInterval);
    EXPECT_EQ(kbm->showFrameRate.load(), c.expected.showFrameRate);
}

INSTANTIATE_TEST_SUITE_P(Keys, KbmCBTest, testing::ValuesIn(cases),
                         testing::PrintToStringParamName());

// The table overwrites the starting interval, so the constructor's own value is checked here.
TEST(KbmCB, StartsAtIntervalOneHiddenAndRunning)
{
    Producer::ref_ptr<KbmCB> kbm = new KbmCB;
    EXPECT_FALSE(kbm->done.load());
    EXPECT_EQ(kbm->swapInterval.load(), 1);
    EXPECT_FALSE(kbm->showFrameRate.load());
}

TEST(KbmCB, KeyReleasesChangeNothing)
{
    Producer::ref_ptr<KbmCB> kbm = new KbmCB;
    // Pressing any of these three would change a field, so a release handled as a press would show
    // below.
    kbm->keyRelease(static_cast<Producer::KeyCharacter>('f'));
    kbm->specialKeyRelease(Producer::KeyChar_Escape);
    kbm->specialKeyRelease(Producer::KeyChar_Down);
    EXPECT_FALSE(kbm->done.load());
    EXPECT_EQ(kbm->swapInterval.load(), 1);
    EXPECT_FALSE(kbm->showFrameRate.load());
}

} // namespace
