// Which keysyms reach the callbacks as characters and which as special keys.
// Ctrl and Alt leave the keysym alone (XLookupString gives f for Ctrl+f), so
// they have no rows here; the keyboard thread's test sends them.

#include "KeySymTranslation.h"

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

using Kind = platform::TranslatedKey::Kind;

struct KeyCase {
    const char* name;
    unsigned long keysym;
    Kind kind;
    std::uint32_t key;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

const KeyCase keyCases[] = {
    {"f", XK_f, Kind::character, 0x66},
    {"shiftF", XK_F, Kind::character, 0x46},
    {"digitZero", XK_0, Kind::character, 0x30},
    {"digitNine", XK_9, Kind::character, 0x39},
    {"space", XK_space, Kind::character, 0x20},
    {"tildeLastAscii", XK_asciitilde, Kind::character, 0x7E},
    {"noBreakSpaceFirstLatin1", XK_nobreakspace, Kind::character, 0xA0},
    {"eacuteLatin1", XK_eacute, Kind::character, 0xE9},
    {"ydiaeresisLastLatin1", XK_ydiaeresis, Kind::character, 0xFF},
    {"euroUnicode", 0x010020AC, Kind::character, 0x20AC},
    {"unicodeControlCharacter", 0x01000007, Kind::special, 0x01000007},
    {"escape", XK_Escape, Kind::special, 0xFF1B},
    {"up", XK_Up, Kind::special, 0xFF52},
    {"down", XK_Down, Kind::special, 0xFF54},
    {"left", XK_Left, Kind::special, 0xFF51},
    {"right", XK_Right, Kind::special, 0xFF53},
    {"shiftL", XK_Shift_L, Kind::special, 0xFFE1},
    {"returnKey", XK_Return, Kind::special, 0xFF0D},
    // The keypad: its own keysyms, Num Lock off or on, never the arrows or digits.
    {"keypadUp", XK_KP_Up, Kind::special, 0xFF97},
    {"keypadDown", XK_KP_Down, Kind::special, 0xFF99},
    {"keypadHome", XK_KP_Home, Kind::special, 0xFF95},
    {"keypadBegin", XK_KP_Begin, Kind::special, 0xFF9D},
    {"keypadDelete", XK_KP_Delete, Kind::special, 0xFF9F},
    {"keypadEight", XK_KP_8, Kind::special, 0xFFB8},
    {"keypadPlus", XK_KP_Add, Kind::special, 0xFFAB},
    {"keypadEnter", XK_KP_Enter, Kind::special, 0xFF8D},
    {"functionKey", XK_F1, Kind::special, 0xFFBE},
    {"noSymbol", NoSymbol, Kind::none, Producer::KeyChar_Unknown},
};

class KeyTranslation : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTranslation, MapsKeysymToKindAndValue)
{
    const KeyCase& c = GetParam();
    const platform::TranslatedKey translated = platform::keysyms::translateKeySym(c.keysym);
    EXPECT_EQ(translated.kind, c.kind);
    EXPECT_EQ(static_cast<std::uint32_t>(translated.key), c.key);
}

INSTANTIATE_TEST_SUITE_P(Keysyms, KeyTranslation, testing::ValuesIn(keyCases), testing::PrintToStringParamName());

} // namespace
