/*
 * Sorts a keysym by numeric range, the first matching test deciding both the kind and the value
 * returned.
 */
#include "KeySymTranslation.h"

namespace platform::keysyms {

namespace {
constexpr unsigned long unicodeKeySymBase = 0x01000000;
} // namespace

TranslatedKey translateKeySym(unsigned long keysym)
{
    using Kind = TranslatedKey::Kind;
    if (keysym == 0) // NoSymbol
        return {Kind::none, Producer::KeyChar_Unknown};
    // Latin-1 keysyms equal their code points.
    if (keysym <= 0xFF && isPrintableCodePoint(static_cast<std::uint32_t>(keysym)))
        return {Kind::character, static_cast<Producer::KeyCharacter>(keysym)};
    // Checked in this order, the unsigned subtraction cannot wrap and the cast cannot truncate;
    // 0x010020AC yields code point 0x20AC.
    if (keysym > unicodeKeySymBase && keysym - unicodeKeySymBase <= 0x10FFFF &&
        isPrintableCodePoint(static_cast<std::uint32_t>(keysym - unicodeKeySymBase)))
        return {Kind::character, static_cast<Producer::KeyCharacter>(keysym - unicodeKeySymBase)};
    // Unprintable values from the ranges above also end here, unchanged; 0xFF1B comes out as
    // KeyChar_Escape.
    return {Kind::special, static_cast<Producer::KeyCharacter>(keysym)};
}

} // namespace platform::keysyms
