// Which Windows keyboard messages reach the callbacks, as what: virtual keys
// of WM_KEYDOWN as special keys with X keysym values, WM_CHAR code points as
// characters, and no key both ways.

#include "KeyTranslation.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

using Kind = platform::TranslatedKey::Kind;

template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

struct VirtualKeyCase {
    const char* name;
    unsigned int virtualKey;
    bool extended;
    Kind kind;
    std::uint32_t key;
};

void PrintTo(const VirtualKeyCase& c, std::ostream* out) { *out << c.name; }

const VirtualKeyCase virtualKeyCases[] = {
    {"escape", VK_ESCAPE, false, Kind::special, 0xFF1B},
    {"up", VK_UP, true, Kind::special, 0xFF52},
    {"down", VK_DOWN, true, Kind::special, 0xFF54},
    {"left", VK_LEFT, true, Kind::special, 0xFF51},
    {"right", VK_RIGHT, true, Kind::special, 0xFF53},
    // The keypad's arrows with Num Lock off are the same keys.
    {"keypadUp", VK_UP, false, Kind::special, 0xFF52},
    {"returnKey", VK_RETURN, false, Kind::special, 0xFF0D},
    {"keypadEnter", VK_RETURN, true, Kind::special, 0xFF8D},
    {"backSpace", VK_BACK, false, Kind::special, 0xFF08},
    {"tab", VK_TAB, false, Kind::special, 0xFF09},
    {"deleteKey", VK_DELETE, true, Kind::special, 0xFFFF},
    {"pageUp", VK_PRIOR, true, Kind::special, 0xFF55},
    {"pageDown", VK_NEXT, true, Kind::special, 0xFF56},
    {"shift", VK_SHIFT, false, Kind::special, 0xFFE1},
    {"leftControl", VK_CONTROL, false, Kind::special, 0xFFE3},
    {"rightControl", VK_CONTROL, true, Kind::special, 0xFFE4},
    {"leftAlt", VK_MENU, false, Kind::special, 0xFFE9},
    {"rightAlt", VK_MENU, true, Kind::special, 0xFFEA},
    {"functionKeyFirst", VK_F1, false, Kind::special, 0xFFBE},
    {"functionKeyTwelfth", VK_F12, false, Kind::special, 0xFFC9},
    {"functionKeyLast", VK_F24, false, Kind::special, 0xFFD5},
    // Keys that type characters come again as WM_CHAR, which delivers them.
    {"letterF", 'F', false, Kind::none, 0},
    {"digitZero", '0', false, Kind::none, 0},
    {"space", VK_SPACE, false, Kind::none, 0},
    {"keypadDigit", VK_NUMPAD5, false, Kind::none, 0},
    {"keypadPlus", VK_ADD, false, Kind::none, 0},
    {"punctuation", VK_OEM_PERIOD, false, Kind::none, 0},
    // No X keysym: ignored.
    {"volumeUp", VK_VOLUME_UP, true, Kind::none, 0},
    {"unassigned", 0x07, false, Kind::none, 0},
};

class VirtualKeyTranslation : public testing::TestWithParam<VirtualKeyCase> {};

TEST_P(VirtualKeyTranslation, MapsVirtualKeyToKindAndValue)
{
    const VirtualKeyCase& c = GetParam();
    const platform::TranslatedKey translated = platform::translateVirtualKey(c.virtualKey, c.extended);
    EXPECT_EQ(translated.kind, c.kind);
    EXPECT_EQ(static_cast<std::uint32_t>(translated.key), c.key);
}

INSTANTIATE_TEST_SUITE_P(VirtualKeys, VirtualKeyTranslation, testing::ValuesIn(virtualKeyCases),
                         caseName<VirtualKeyCase>);

struct CharacterCase {
    const char* name;
    std::uint32_t codePoint;
    Kind kind;
};

void PrintTo(const CharacterCase& c, std::ostream* out) { *out << c.name; }

const CharacterCase characterCases[] = {
    {"f", 0x66, Kind::character},
    {"shiftF", 0x46, Kind::character},
    {"space", 0x20, Kind::character},
    {"tildeLastAscii", 0x7E, Kind::character},
    {"noBreakSpace", 0xA0, Kind::character},
    {"eacute", 0xE9, Kind::character},
    {"euro", 0x20AC, Kind::character},
    {"beyondBasicPlane", 0x1F600, Kind::character},
    {"lastCodePoint", 0x10FFFF, Kind::character},
    // Escape, Return, Tab, Backspace and Ctrl+letter type control characters;
    // their keys arrive as special keys, or not at all.
    {"escapeControl", 0x1B, Kind::none},
    {"returnControl", 0x0D, Kind::none},
    {"backspaceControl", 0x08, Kind::none},
    {"controlF", 0x06, Kind::none},
    {"deleteControl", 0x7F, Kind::none},
    {"c1Control", 0x85, Kind::none},
    {"loneSurrogate", 0xD800, Kind::none},
    {"beyondUnicode", 0x110000, Kind::none},
};

class CharacterTranslation : public testing::TestWithParam<CharacterCase> {};

TEST_P(CharacterTranslation, MapsCodePointToKindAndValue)
{
    const CharacterCase& c = GetParam();
    const platform::TranslatedKey translated = platform::translateCharacter(c.codePoint);
    EXPECT_EQ(translated.kind, c.kind);
    EXPECT_EQ(static_cast<std::uint32_t>(translated.key), c.kind == Kind::character ? c.codePoint : 0u);
}

INSTANTIATE_TEST_SUITE_P(Characters, CharacterTranslation, testing::ValuesIn(characterCases),
                         caseName<CharacterCase>);

} // namespace
