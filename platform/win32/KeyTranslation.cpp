#include "KeyTranslation.h"

#include <windows.h>

namespace platform::win32 {

namespace {
using Kind = TranslatedKey::Kind;

struct KeyPair {
    unsigned int virtualKey;
    std::uint32_t keysym;
};

// Keys that type no character, with their X keysyms. Letters, digits,
// punctuation and the space bar are absent: they type characters.
constexpr KeyPair specialKeys[] = {
    {VK_BACK, 0xFF08},     {VK_TAB, 0xFF09},      {VK_CLEAR, 0xFF0B},    {VK_RETURN, 0xFF0D},
    {VK_PAUSE, 0xFF13},    {VK_SCROLL, 0xFF14},   {VK_ESCAPE, 0xFF1B},   {VK_HOME, 0xFF50},
    {VK_LEFT, 0xFF51},     {VK_UP, 0xFF52},       {VK_RIGHT, 0xFF53},    {VK_DOWN, 0xFF54},
    {VK_PRIOR, 0xFF55},    {VK_NEXT, 0xFF56},     {VK_END, 0xFF57},      {VK_SELECT, 0xFF60},
    {VK_PRINT, 0xFF61},    {VK_SNAPSHOT, 0xFF61}, {VK_EXECUTE, 0xFF62},  {VK_INSERT, 0xFF63},
    {VK_APPS, 0xFF67},     {VK_HELP, 0xFF6A},     {VK_NUMLOCK, 0xFF7F},  {VK_SHIFT, 0xFFE1},
    {VK_LSHIFT, 0xFFE1},   {VK_RSHIFT, 0xFFE2},   {VK_CONTROL, 0xFFE3},  {VK_LCONTROL, 0xFFE3},
    {VK_RCONTROL, 0xFFE4}, {VK_CAPITAL, 0xFFE5},  {VK_MENU, 0xFFE9},     {VK_LMENU, 0xFFE9},
    {VK_RMENU, 0xFFEA},    {VK_LWIN, 0xFFEB},     {VK_RWIN, 0xFFEC},     {VK_DELETE, 0xFFFF},
    // The keypad with Num Lock on: X gives its own keysyms, not the characters.
    {VK_MULTIPLY, 0xFFAA}, {VK_ADD, 0xFFAB},      {VK_SEPARATOR, 0xFFAC}, {VK_SUBTRACT, 0xFFAD},
    {VK_DECIMAL, 0xFFAE},  {VK_DIVIDE, 0xFFAF},
};

// Num Lock off, the keypad's keys send the navigation keys' virtual keys
// without the extended bit; the dedicated keys set it.
constexpr KeyPair keypadNavigationKeys[] = {
    {VK_HOME, 0xFF95},  {VK_LEFT, 0xFF96}, {VK_UP, 0xFF97},     {VK_RIGHT, 0xFF98},
    {VK_DOWN, 0xFF99},  {VK_PRIOR, 0xFF9A}, {VK_NEXT, 0xFF9B},  {VK_END, 0xFF9C},
    {VK_CLEAR, 0xFF9D}, {VK_INSERT, 0xFF9E}, {VK_DELETE, 0xFF9F},
};

constexpr std::uint32_t keysymF1 = 0xFFBE;
constexpr std::uint32_t keysymKeypad0 = 0xFFB0;
constexpr std::uint32_t keysymKeypadEnter = 0xFF8D;

TranslatedKey special(std::uint32_t keysym)
{
    return {Kind::special, static_cast<Producer::KeyCharacter>(keysym)};
}

constexpr TranslatedKey nothing{Kind::none, Producer::KeyChar_Unknown};

// The one character UTF-16 text holds, or nothing: none, more than one
// (a ligature), a lone surrogate.
TranslatedKey singleCharacter(const std::u16string& text)
{
    if (text.size() == 1)
        return translateCharacter(text[0]);
    if (text.size() == 2 && isHighSurrogate(text[0]) && isLowSurrogate(text[1]))
        return translateCharacter(joinSurrogates(text[0], text[1]));
    return nothing;
}
} // namespace

TranslatedKey translateVirtualKey(unsigned int virtualKey, bool extended)
{
    // WM_KEYDOWN names both Ctrls, both Alts and both Enters alike; the
    // extended flag tells the right-hand ones and the keypad's Enter.
    if (extended) {
        switch (virtualKey) {
        case VK_CONTROL:
            return special(0xFFE4);
        case VK_MENU:
            return special(0xFFEA);
        case VK_RETURN:
            return special(keysymKeypadEnter);
        default:
            break;
        }
    } else {
        for (const KeyPair& pair : keypadNavigationKeys)
            if (pair.virtualKey == virtualKey)
                return special(pair.keysym);
    }
    if (virtualKey >= VK_F1 && virtualKey <= VK_F24)
        return special(keysymF1 + (virtualKey - VK_F1));
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9)
        return special(keysymKeypad0 + (virtualKey - VK_NUMPAD0));
    for (const KeyPair& pair : specialKeys)
        if (pair.virtualKey == virtualKey)
            return special(pair.keysym);
    return nothing;
}

TranslatedKey translateKeyStroke(const KeyStroke& stroke)
{
    if (const TranslatedKey key = translateVirtualKey(stroke.virtualKey, stroke.extended); key.kind != Kind::none)
        return key;
    if (const TranslatedKey typed = singleCharacter(stroke.typed); typed.kind != Kind::none)
        return typed;
    return singleCharacter(stroke.typedWithoutControlOrAlt);
}

TranslatedKey translateCharacter(std::uint32_t codePoint)
{
    if (!isPrintableCodePoint(codePoint))
        return nothing;
    return {Kind::character, static_cast<Producer::KeyCharacter>(codePoint)};
}

} // namespace platform::win32
