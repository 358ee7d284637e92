#include "KbmCB.h"

#include <limits>

// One writer, so a load and a store make each change; no read-modify-write needed.

void KbmCB::keyPress(Producer::KeyCharacter key)
{
    if (key == 'f')
        showFrameRate.store(!showFrameRate.load());
}

void KbmCB::specialKeyPress(Producer::KeyCharacter key)
{
    switch (key) {
    case Producer::KeyChar_Escape:
        done.store(true);
        break;
    case Producer::KeyChar_Up:
        if (const std::int32_t interval = swapInterval.load(); interval > 1)
            swapInterval.store(interval - 1);
        break;
    case Producer::KeyChar_Down:
        // Saturate rather than overflow into a negative interval.
        if (const std::int32_t interval = swapInterval.load(); interval < std::numeric_limits<std::int32_t>::max())
            swapInterval.store(interval + 1);
        break;
    default:
        break;
    }
}

void KbmCB::shutdown()
{
    done.store(true);
}

KbmCB::~KbmCB() = default;
