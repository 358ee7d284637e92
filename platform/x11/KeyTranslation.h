// Maps an X keysym to the key value the callbacks receive: printable keys as
// their character, every other key as its keysym. Pure, so it needs no display.
#pragma once

#include "TranslatedKey.h"

namespace platform::x11 {

// keysym as XLookupString returns it, modifiers already applied (Shift+f is XK_F).
TranslatedKey translateKeySym(unsigned long keysym);

} // namespace platform::x11
