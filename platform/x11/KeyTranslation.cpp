/*
 * Tests a keysym as Latin-1, then as Unicode, and passes what fits neither on unchanged as
 * special.
 */
#include "KeyTranslation.h"

namespace platform {

namespace {
constexpr unsigned long unicodeKeySymBase = 0x01000000;

bool isPrintable(unsigned long codePoint)
{
    return (codePoint >= 0x20 && codePoint < 0x7F) || (codePoint >= 0xA0 && codePoint <= 0x10FFFF);
}
} // namespace

TranslatedKey translateKeySym(unsigned long keysym)
{
    using Kind = TranslatedKey::Kind;
    if (keysym == 0) // NoSymbol
        return {Kind::none, Producer::KeyChar_Unknown};
    // Latin-1 keysyms equal their code points.
    if (keysym <= 0xFF && isPrintable(keysym))
        return {Kind::character, static_cast<Producer::KeyCharacter>(keysym)};
    // Unicode keysyms are the code point plus the base: 0x010020AC gives 0x20AC, the euro sign.
    // Return, 0xFF0D, lies below the base and ends as special.
    if (keysym > unicodeKeySymBase && isPrintable(keysym - unicodeKeySymBase))
        return {Kind::character, static_cast<Producer::KeyCharacter>(keysym - unicodeKeySymBase)};
    return {Kind::special, static_cast<Producer::KeyCharacter>(keysym)};
}

} // namespace platform
