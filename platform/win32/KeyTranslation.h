// Maps Windows key messages to the key values the callbacks receive, as X11's
// XLookupString gives them: one value a key press, keys that type no
// character as their X keysym, the others as the character the key types with
// Shift, Caps Lock and AltGr but not Ctrl or Alt. Pure, so it is tested as a table.
#pragma once

#include "TranslatedKey.h"

#include <cstdint>
#include <string>

namespace platform::win32 {

// A WM_KEYDOWN/WM_KEYUP virtual key as a special key; extended is bit 24 of
// the message's lParam, which tells the right-hand Ctrl and Alt, the keypad's
// Enter, and the dedicated arrows, Home, End, Page Up/Down, Insert and Delete
// from the keypad's (its keysyms are X's KP_ ones, as with Num Lock off on
// X11). Keys that type a character give none, and so do keys without an X keysym.
TranslatedKey translateVirtualKey(unsigned int virtualKey, bool extended);

// A key press or release as the window procedure sees it, with what the
// keyboard layout types for it (ToUnicodeEx): with the modifiers as they are,
// and, only while Ctrl or Alt is held, with them let go.
struct KeyStroke {
    unsigned int virtualKey = 0;
    bool extended = false;
    std::u16string typed;
    std::u16string typedWithoutControlOrAlt;
};

// A special key as translateVirtualKey gives it; else the character typed,
// when it is one printable character (AltGr's, or Alt+f's f); else the one
// typed without Ctrl and Alt (Ctrl+f types 0x06, X11 still gives f; Ctrl+Shift+f, F).
TranslatedKey translateKeyStroke(const KeyStroke& stroke);

// A WM_CHAR code point, surrogate pairs already joined: what the system types
// with no key of its own (an input method's text, characters sent as input).
// Control characters give none.
TranslatedKey translateCharacter(std::uint32_t codePoint);

// UTF-16's halves of a character beyond U+FFFF.
constexpr bool isHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr std::uint32_t joinSurrogates(std::uint32_t high, std::uint32_t low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

} // namespace platform::win32
