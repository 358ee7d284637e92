// A key as the callbacks receive it, whichever window system it came from:
// a character (keyPress) or a special key (specialKeyPress), or nothing to deliver.
#pragma once

#include <Producer/KeyboardMouseCallback.h>

namespace platform {

struct TranslatedKey {
    enum class Kind { none, character, special };
    Kind kind;
    Producer::KeyCharacter key;
};

} // namespace platform
