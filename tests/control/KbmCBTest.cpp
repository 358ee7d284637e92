// The control state as the keyboard thread drives it: sequences of key events
// and the fields they must leave behind.

#include <KbmCB.h>

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

enum class Op { key, special, shutdown };

struct Event {
    Op op;
    std::uint32_t key;
};

struct Expected {
    bool done;
    std::int32_t swapInterval;
    bool showFrameRate;
};

struct Case {
    const char* name;
    std::int32_t startInterval;
    std::vector<Event> events;
    Expected expected;
};

constexpr std::uint32_t escape = 0xFF1B, up = 0xFF52, down = 0xFF54, left = 0xFF51, right = 0xFF53;

const Case cases[] = {
    {"f shows the overlay", 1, {{Op::key, 'f'}}, {false, 1, true}},
    {"f twice restores it", 1, {{Op::key, 'f'}, {Op::key, 'f'}}, {false, 1, false}},
    {"F is not f", 1, {{Op::key, 'F'}}, {false, 1, false}},
    {"f as a special key is not f", 1, {{Op::special, 'f'}}, {false, 1, false}},
    {"Escape ends", 1, {{Op::special, escape}}, {true, 1, false}},
    {"a second Escape changes nothing", 1, {{Op::special, escape}, {Op::special, escape}}, {true, 1, false}},
    {"Escape as a character key does nothing", 1, {{Op::key, escape}}, {false, 1, false}},
    {"shutdown ends like Escape", 1, {{Op::shutdown, 0}}, {true, 1, false}},
    {"Up at 1 stays at 1", 1, {{Op::special, up}, {Op::special, up}}, {false, 1, false}},
    {"Down adds one", 1, {{Op::special, down}}, {false, 2, false}},
    {"Down then Up returns", 5, {{Op::special, down}, {Op::special, up}}, {false, 5, false}},
    {"Up then Down from 1 ends at 2", 1, {{Op::special, up}, {Op::special, down}}, {false, 2, false}},
    {"Left and Right change nothing", 3, {{Op::special, left}, {Op::special, right}}, {false, 3, false}},
    {"other keys change nothing", 3,
     {{Op::key, 'q'}, {Op::key, ' '}, {Op::special, 0xFFE1}, {Op::special, 0xFF0D}, {Op::key, 0x66 + 0x100}},
     {false, 3, false}},
    {"Down at INT_MAX saturates", INT_MAX, {{Op::special, down}, {Op::special, down}}, {false, INT_MAX, false}},
    {"Up from INT_MAX steps down", INT_MAX, {{Op::special, up}}, {false, INT_MAX - 1, false}},
    {"keys after Escape still apply", 1, {{Op::special, escape}, {Op::special, down}, {Op::key, 'f'}},
     {true, 2, true}},
};

class KbmCBTest : public testing::TestWithParam<Case> {};

TEST_P(KbmCBTest, LeavesTheExpectedState)
{
    const Case& c = GetParam();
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
    EXPECT_EQ(kbm->done.load(), c.expected.done);
    EXPECT_EQ(kbm->swapInterval.load(), c.expected.swapInterval);
    EXPECT_EQ(kbm->showFrameRate.load(), c.expected.showFrameRate);
}

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Keys, KbmCBTest, testing::ValuesIn(cases), caseName);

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
    kbm->keyRelease(static_cast<Producer::KeyCharacter>('f'));
    kbm->specialKeyRelease(Producer::KeyChar_Escape);
    kbm->specialKeyRelease(Producer::KeyChar_Down);
    EXPECT_FALSE(kbm->done.load());
    EXPECT_EQ(kbm->swapInterval.load(), 1);
    EXPECT_FALSE(kbm->showFrameRate.load());
}

} // namespace
