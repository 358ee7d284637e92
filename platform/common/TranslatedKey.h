// A key as the callbacks receive it, whichever window system it came from:
// a character (keyPress) or a special key (specialKeyPress), or nothing to
// deliver; how it is delivered; and which code points count as characters.
#pragma once

#include <Producer/KeyboardMouseCallback.h>

#include <cstdint>

namespace platform {

struct TranslatedKey {
    enum class Kind { none, character, special };
    Kind kind;
    Producer::KeyCharacter key;
};

// Hands a press or a release of the key to the callback: a character to
// keyPress/keyRelease, a special key to specialKeyPress/specialKeyRelease.
inline void deliverKey(Producer::KeyboardMouseCallback& callback, const TranslatedKey& key, bool press)
{
    switch (key.kind) {
    case TranslatedKey::Kind::character:
        press ? callback.keyPress(key.key) : callback.keyRelease(key.key);
        break;
    case TranslatedKey::Kind::special:
        press ? callback.specialKeyPress(key.key) : callback.specialKeyRelease(key.key);
        break;
    case TranslatedKey::Kind::none:
        break;
    }
}

// Printable ASCII and every code point from U+00A0 up that is not a UTF-16
// surrogate: what a key delivers as a character. Controls (Escape's 0x1B,
// Ctrl+f's 0x06) are not.
constexpr bool isPrintableCodePoint(std::uint32_t codePoint)
{
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    return (codePoint >= 0x20 && codePoint < 0x7F) || (codePoint >= 0xA0 && codePoint <= 0x10FFFF && !surrogate);
}

} // namespace platform
