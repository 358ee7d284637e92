// Which Windows keyboard messages reach the callbacks, as what, and that it
// is what X11 gives for the same key: virtual keys of WM_KEYDOWN as special
// keys with X keysym values (the keypad's as X's KP_ keysyms), keys that type
// as the character typed without Ctrl and Alt, and no key both ways.

#include "KeyTranslation.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

using Kind = platform::TranslatedKey::Kind;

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
    // Num Lock off, the keypad's keys come without the extended bit and are
    // X's keypad keys, not the arrows: Up and Down do not change the interval.
    {"keypadHome", VK_HOME, false, Kind::special, 0xFF95},
    {"keypadLeft", VK_LEFT, false, Kind::special, 0xFF96},
    {"keypadUp", VK_UP, false, Kind::special, 0xFF97},
    {"keypadRight", VK_RIGHT, false, Kind::special, 0xFF98},
    {"keypadDown", VK_DOWN, false, Kind::special, 0xFF99},
    {"keypadPageUp", VK_PRIOR, false, Kind::special, 0xFF9A},
    {"keypadPageDown", VK_NEXT, false, Kind::special, 0xFF9B},
    {"keypadEnd", VK_END, false, Kind::special, 0xFF9C},
    {"keypadBeginOnFive", VK_CLEAR, false, Kind::special, 0xFF9D},
    {"keypadInsert", VK_INSERT, false, Kind::special, 0xFF9E},
    {"keypadDelete", VK_DELETE, false, Kind::special, 0xFF9F},
    {"home", VK_HOME, true, Kind::special, 0xFF50},
    {"end", VK_END, true, Kind::special, 0xFF57},
    {"insert", VK_INSERT, true, Kind::special, 0xFF63},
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
    // Num Lock on, X gives the keypad's own keysyms, not the characters.
    {"keypadZero", VK_NUMPAD0, false, Kind::special, 0xFFB0},
    {"keypadEight", VK_NUMPAD8, false, Kind::special, 0xFFB8},
    {"keypadNine", VK_NUMPAD9, false, Kind::special, 0xFFB9},
    {"keypadMultiply", VK_MULTIPLY, false, Kind::special, 0xFFAA},
    {"keypadPlus", VK_ADD, false, Kind::special, 0xFFAB},
    {"keypadMinus", VK_SUBTRACT, false, Kind::special, 0xFFAD},
    {"keypadDecimal", VK_DECIMAL, false, Kind::special, 0xFFAE},
    {"keypadDivide", VK_DIVIDE, true, Kind::special, 0xFFAF},
    // Keys that type characters: what they type decides.
    {"letterF", 'F', false, Kind::none, 0},
    {"digitZero", '0', false, Kind::none, 0},
    {"space", VK_SPACE, false, Kind::none, 0},
    {"punctuation", VK_OEM_PERIOD, false, Kind::none, 0},
    // No X keysym: ignored.
    {"volumeUp", VK_VOLUME_UP, true, Kind::none, 0},
    {"unassigned", 0x07, false, Kind::none, 0},
};

class VirtualKeyTranslation : public testing::TestWithParam<VirtualKeyCase> {};

TEST_P(VirtualKeyTranslation, MapsVirtualKeyToKindAndValue)
{
    const VirtualKeyCase& c = GetParam();
    const platform::TranslatedKey translated = platform::win32::translateVirtualKey(c.virtualKey, c.extended);
    EXPECT_EQ(translated.kind, c.kind);
    EXPECT_EQ(static_cast<std::uint32_t>(translated.key), c.key);
}

INSTANTIATE_TEST_SUITE_P(VirtualKeys, VirtualKeyTranslation, testing::ValuesIn(virtualKeyCases),
                         testing::PrintToStringParamName());

// A key press as the window procedure hands it over: the virtual key and
// what the layout types for it (US layout), with the modifiers held and,
// with Ctrl or Alt held, without them.
struct StrokeCase {
    const char* name;
    platform::win32::KeyStroke stroke;
    Kind kind;
    std::uint32_t key;
};

void PrintTo(const StrokeCase& c, std::ostream* out) { *out << c.name; }

const StrokeCase strokeCases[] = {
    {"f", {'F', false, u"f", u""}, Kind::character, 'f'},
    {"shiftF", {'F', false, u"F", u""}, Kind::character, 'F'},
    // Ctrl+letter types a control character; X11 gives the letter, as typed
    // with Shift and Caps Lock: f toggles the overlay with Ctrl, F does not.
    {"controlF", {'F', false, u"\x06", u"f"}, Kind::character, 'f'},
    {"controlShiftF", {'F', false, u"\x06", u"F"}, Kind::character, 'F'},
    {"controlA", {'A', false, u"\x01", u"a"}, Kind::character, 'a'},
    {"controlZ", {'Z', false, u"\x1a", u"z"}, Kind::character, 'z'},
    // Alt+f types f (as WM_SYSCHAR would), Ctrl+Alt+f nothing.
    {"altF", {'F', false, u"f", u"f"}, Kind::character, 'f'},
    {"altShiftF", {'F', false, u"F", u"F"}, Kind::character, 'F'},
    {"controlAltF", {'F', false, u"", u"f"}, Kind::character, 'f'},
    // Ctrl with a key that is no letter: its own character, as on X11.
    {"controlOne", {'1', false, u"", u"1"}, Kind::character, '1'},
    {"controlShiftOne", {'1', false, u"", u"!"}, Kind::character, '!'},
    {"controlBracket", {VK_OEM_4, false, u"\x1b", u"["}, Kind::character, '['},
    {"controlSpace", {VK_SPACE, false, u" ", u" "}, Kind::character, ' '},
    // AltGr is Ctrl+Alt to Windows: what it types wins (German layout, AltGr+e).
    {"altGrE", {'E', false, u"\u20ac", u"e"}, Kind::character, 0x20AC},
    {"beyondBasicPlane", {'Q', false, u"\U0001F600", u""}, Kind::character, 0x1F600},
    // Special keys stay special whatever they type, with modifiers or not.
    {"escape", {VK_ESCAPE, false, u"\x1b", u""}, Kind::special, 0xFF1B},
    {"controlReturn", {VK_RETURN, false, u"\n", u"\r"}, Kind::special, 0xFF0D},
    {"controlBackSpace", {VK_BACK, false, u"\x7f", u"\b"}, Kind::special, 0xFF08},
    {"tab", {VK_TAB, false, u"\t", u""}, Kind::special, 0xFF09},
    {"keypadEightNumLock", {VK_NUMPAD8, false, u"8", u""}, Kind::special, 0xFFB8},
    {"controlKeypadUp", {VK_UP, false, u"", u""}, Kind::special, 0xFF97},
    {"altF4", {VK_F4, false, u"", u""}, Kind::special, 0xFFC1},
    // A dead key types nothing by itself, nor does a modifier; two
    // characters for one key (a ligature) are not one key value.
    {"deadKey", {VK_OEM_7, false, u"", u""}, Kind::none, 0},
    {"shiftAlone", {VK_SHIFT, false, u"", u""}, Kind::special, 0xFFE1},
    {"ligature", {VK_OEM_1, false, u"\u0644\u0627", u""}, Kind::none, 0},
    {"loneSurrogate", {'Q', false, u"\xd800", u""}, Kind::none, 0},
    {"unassignedTypesNothing", {0x07, false, u"", u""}, Kind::none, 0},
};

class KeyStrokeTranslation : public testing::TestWithParam<StrokeCase> {};

TEST_P(KeyStrokeTranslation, GivesWhatX11GivesForTheKey)
{
    const StrokeCase& c = GetParam();
    const platform::TranslatedKey translated = platform::win32::translateKeyStroke(c.stroke);
    EXPECT_EQ(translated.kind, c.kind);
    EXPECT_EQ(static_cast<std::uint32_t>(translated.key), c.key);
}

INSTANTIATE_TEST_SUITE_P(KeyStrokes, KeyStrokeTranslation, testing::ValuesIn(strokeCases), testing::PrintToStringParamName());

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
    // Control characters: their keys arrive as special keys, or as letters.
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
    const platform::TranslatedKey translated = platform::win32::translateCharacter(c.codePoint);
    EXPECT_EQ(translated.kind, c.kind);
    EXPECT_EQ(static_cast<std::uint32_t>(translated.key), c.kind == Kind::character ? c.codePoint : 0u);
}

INSTANTIATE_TEST_SUITE_P(Characters, CharacterTranslation, testing::ValuesIn(characterCases),
                         testing::PrintToStringParamName());

} // namespace
