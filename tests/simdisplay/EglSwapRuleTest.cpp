// The simulated display's EGL rule as SWAPMETER_SIM_EGL_MAX_INTERVAL chooses
// it: what EGL_MAX_SWAP_INTERVAL reads and what a swap is held by, and which
// texts are no rule at all.

#include "EglSwapRule.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <string>

namespace {

struct RuleCase {
    const char* name;
    const char* text; // the variable's value; nullptr: unset
    bool valid;
    int reported; // EGL_MAX_SWAP_INTERVAL
    int heldByOne, heldByThree, heldByZero;
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

const RuleCase ruleCases[] = {
    {"unset", nullptr, true, INT_MAX, 1, 3, 0},
    {"empty", "", true, INT_MAX, 1, 3, 0},
    {"capAtOne", "1", true, 1, 1, 1, 0},
    {"capAtTwo", "2", true, 2, 1, 2, 0},
    {"largest", "2147483647", true, INT_MAX, 1, 3, 0},
    {"zero", "0", false, 0, 0, 0, 0},
    {"negative", "-1", false, 0, 0, 0, 0},
    {"word", "mesa", false, 0, 0, 0, 0},
    {"trailing", "1x", false, 0, 0, 0, 0},
    {"tooLarge", "2147483648", false, 0, 0, 0, 0},
};

class EglSwapRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(EglSwapRuleTest, ReportsItsMaximumAndHoldsSwapsByAtMostIt)
{
    const RuleCase& c = GetParam();
    const std::optional<simdisplay::EglSwapRule> rule = simdisplay::eglSwapRule(c.text);
    ASSERT_EQ(rule.has_value(), c.valid);
    if (!rule)
        return;
    EXPECT_EQ(rule->reportedMaximum(), c.reported);
    EXPECT_EQ(rule->heldBy(1), c.heldByOne);
    EXPECT_EQ(rule->heldBy(3), c.heldByThree);
    EXPECT_EQ(rule->heldBy(0), c.heldByZero);
    EXPECT_EQ(rule->heldBy(-2), 0) << "below EGL's minimum";
}

INSTANTIATE_TEST_SUITE_P(Texts, EglSwapRuleTest, testing::ValuesIn(ruleCases),
                         [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

} // namespace
