// Maps an X keysym (X11's, and xkbcommon's on Wayland, which are the same
// numbers) to the key value the callbacks receive: printable keys as their
// character, every other key as its keysym. Pure, so it needs no display.
#pragma once

#include "TranslatedKey.h"

namespace platform::keysyms {

// keysym as XLookupString or xkb_state_key_get_one_sym returns it, modifiers
// already applied (Shift+f is XK_F; Ctrl+f is still XK_f).
TranslatedKey translateKeySym(unsigned long keysym);

} // namespace platform::keysyms
