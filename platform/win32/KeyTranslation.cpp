#include "KeyTranslation.h"

#include <windows.h>

namespace platform {

namespace {
using Kind = TranslatedKey::Kind;

struct KeyPair {
    unsigned int virtualKey;
    std::uint32_t keysym;
};

// Keys that type no character, with their X keysyms. Letters, digits,
// punctuation and the keypad's digits and operators are absent: they type
// characters, which arrive as WM_CHAR.
constexpr KeyPair specialKeys[] = {
    {VK_BACK, 0xFF08},     {VK_TAB, 0xFF09},      {VK_CLEAR, 0xFF0B},   {VK_RETURN, 0xFF0D},
    {VK_PAUSE, 0xFF13},    {VK_SCROLL, 0xFF14},   {VK_ESCAPE, 0xFF1B},  {VK_HOME, 0xFF50},
    {VK_LEFT, 0xFF51},     {VK_UP, 0xFF52},       {VK_RIGHT, 0xFF53},   {VK_DOWN, 0xFF54},
    {VK_PRIOR, 0xFF55},    {VK_NEXT, 0xFF56},     {VK_END, 0xFF57},     {VK_SELECT, 0xFF60},
    {VK_PRINT, 0xFF61},    {VK_SNAPSHOT, 0xFF61}, {VK_EXECUTE, 0xFF62}, {VK_INSERT, 0xFF63},
    {VK_APPS, 0xFF67},     {VK_HELP, 0xFF6A},     {VK_NUMLOCK, 0xFF7F}, {VK_SHIFT, 0xFFE1},
    {VK_LSHIFT, 0xFFE1},   {VK_RSHIFT, 0xFFE2},   {VK_CONTROL, 0xFFE3}, {VK_LCONTROL, 0xFFE3},
    {VK_RCONTROL, 0xFFE4}, {VK_CAPITAL, 0xFFE5},  {VK_MENU, 0xFFE9},    {VK_LMENU, 0xFFE9},
    {VK_RMENU, 0xFFEA},    {VK_LWIN, 0xFFEB},     {VK_RWIN, 0xFFEC},    {VK_DELETE, 0xFFFF},
};

constexpr std::uint32_t keysymF1 = 0xFFBE;
constexpr std::uint32_t keysymKeypadEnter = 0xFF8D;

TranslatedKey special(std::uint32_t keysym)
{
    return {Kind::special, static_cast<Producer::KeyCharacter>(keysym)};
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
    }
    if (virtualKey >= VK_F1 && virtualKey <= VK_F24)
        return special(keysymF1 + (virtualKey - VK_F1));
    for (const KeyPair& pair : specialKeys)
        if (pair.virtualKey == virtualKey)
            return special(pair.keysym);
    return {Kind::none, Producer::KeyChar_Unknown};
}

TranslatedKey translateCharacter(std::uint32_t codePoint)
{
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    const bool printable = (codePoint >= 0x20 && codePoint < 0x7F) ||
                           (codePoint >= 0xA0 && codePoint <= 0x10FFFF && !surrogate);
    if (!printable)
        return {Kind::none, Producer::KeyChar_Unknown};
    return {Kind::character, static_cast<Producer::KeyCharacter>(codePoint)};
}

} // namespace platform
