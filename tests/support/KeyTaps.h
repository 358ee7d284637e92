// Key taps sent as a flood: presses and releases through XTEST in batches, at
// a steady pace the X server and the program must keep up with. Needs XClient.
#pragma once

#include "XClient.h"

#include <X11/keysym.h>

#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

namespace testsupport {

struct KeyTap {
    unsigned long keysym;
    bool shift; // Shift_L held around it
};

inline std::size_t eventsOf(const KeyTap& tap)
{
    return tap.shift ? 4 : 2;
}

// About `perBatch` events every `period`; returns once the server has them all.
inline void sendKeyTaps(XClient& client, const std::vector<KeyTap>& taps, std::size_t perBatch = 100,
                        std::chrono::milliseconds period = std::chrono::milliseconds(25))
{
    const auto from = std::chrono::steady_clock::now();
    std::size_t sent = 0, batches = 0;
    for (const KeyTap& tap : taps) {
        if (tap.shift)
            client.pressKey(XK_Shift_L);
        client.pressKey(tap.keysym);
        client.releaseKey(tap.keysym);
        if (tap.shift)
            client.releaseKey(XK_Shift_L);
        sent += eventsOf(tap);
        if (sent >= (batches + 1) * perBatch) {
            client.sync();
            ++batches;
            std::this_thread::sleep_until(from + batches * period);
        }
    }
    client.sync();
}

} // namespace testsupport
