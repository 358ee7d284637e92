// The receiver of keyboard, mouse and shutdown notifications. The keyboard
// thread calls these operations; every default does nothing.
#pragma once

#include <Producer/Referenced.h>

#include <cstdint>

namespace Producer {

// One key value, compared whole: printable keys as their character code,
// other keys as their X keysym number.
enum KeyCharacter : std::uint32_t {
    KeyChar_Unknown = 0,
    KeyChar_Escape = 0xFF1B,
    KeyChar_Left = 0xFF51,
    KeyChar_Up = 0xFF52,
    KeyChar_Right = 0xFF53,
    KeyChar_Down = 0xFF54,
};

enum class Button : unsigned { left = 1, middle = 2, right = 3 };

class KeyboardMouseCallback : public Referenced {
public:
    // The slot order below is part of the interface; keep it.
    virtual void mouseScroll(int /*direction*/) {}
    virtual void mouseMotion(float /*x*/, float /*y*/) {}
    virtual void passiveMouseMotion(float /*x*/, float /*y*/) {}
    virtual void buttonPress(float /*x*/, float /*y*/, unsigned /*button*/) {}
    virtual void doubleButtonPress(float /*x*/, float /*y*/, unsigned /*button*/) {}
    virtual void buttonRelease(float /*x*/, float /*y*/, unsigned /*button*/) {}
    virtual void keyPress(KeyCharacter) {}
    virtual void keyRelease(KeyCharacter) {}
    virtual void specialKeyPress(KeyCharacter) {}
    virtual void specialKeyRelease(KeyCharacter) {}
    virtual void shutdown() {}
    virtual bool idle() { return false; }

protected:
    ~KeyboardMouseCallback() override = default;
};

} // namespace Producer
