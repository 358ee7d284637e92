// Maps Windows keyboard messages to the key values the callbacks receive:
// characters (WM_CHAR) as their code point, other keys (WM_KEYDOWN) as the X
// keysym of the same key, as on X11. Pure, so it is tested as a table.
#pragma once

#include "TranslatedKey.h"

#include <cstdint>

namespace platform {

// A WM_KEYDOWN/WM_KEYUP virtual key; extended is bit 24 of the message's
// lParam (the right-hand Ctrl and Alt). Keys that type a character give none,
// since their WM_CHAR delivers them, and so do keys without an X keysym.
TranslatedKey translateVirtualKey(unsigned int virtualKey, bool extended);

// A WM_CHAR code point, surrogate pairs already joined. Control characters
// (Escape's 0x1B, Return's 0x0D) give none: their keys arrive as special keys.
TranslatedKey translateCharacter(std::uint32_t codePoint);

} // namespace platform
