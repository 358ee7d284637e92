// A seeded storm of key taps and what it must leave behind: the interval the
// arrow keys imply (Up stopping at 1) and the overlay's state (each f, never
// Shift+f, toggles it). For the end-to-end storms of both builds; needs KeyTaps.h.
#pragma once

#include "KeyTaps.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace testsupport {

// A seeded key sequence and what it must leave behind.
struct KeyStorm {
    std::vector<KeyTap> taps;
    std::size_t events = 0; // presses and releases, Shift's included
    std::int32_t interval = 1;
    std::int32_t highest = 1;
    int upsAtOne = 0; // Ups the floor of 1 swallowed
    std::size_t liftedAt = 0; // events before the interval left the floor for good
    int fTaps = 0;
    int shiftFTaps = 0;

    void add(const KeyTap& tap)
    {
        taps.push_back(tap);
        events += eventsOf(tap);
        if (tap.keysym == XK_f)
            ++(tap.shift ? shiftFTaps : fTaps);
        if (tap.keysym == XK_Up) {
            if (interval > 1)
                --interval;
            else
                ++upsAtOne;
        }
        if (tap.keysym == XK_Down && interval < std::numeric_limits<std::int32_t>::max())
            highest = std::max(highest, ++interval);
    }
};

// A fifth of the events around the floor of 1, where Ups must be swallowed;
// then, once a run of Downs has lifted it, the rest between 2 and 12. The floor
// forgets whatever came before it, so it is never touched again: every key from
// the lift on counts in the value the storm ends at.
inline KeyStorm makeKeyStorm(std::uint32_t seed, std::size_t minimumEvents)
{
    std::mt19937 random(seed);
    constexpr unsigned long aLetter = 0;
    const KeyTap kinds[] = {{XK_f, false},     {XK_f, true},      {XK_Up, false},    {XK_Down, false},
                         {XK_Left, false},  {XK_Right, false}, {aLetter, false},  {XK_space, false},
                         {XK_Shift_L, false}, {XK_Return, false}};
    std::discrete_distribution<int> kind({10, 6, 20, 16, 6, 6, 14, 5, 5, 5});
    std::uniform_int_distribution<int> letter(0, 24);
    std::discrete_distribution<int> runKind({70, 25, 5});
    std::uniform_int_distribution<int> shortRun(1, 3), mediumRun(4, 12), longRun(13, 40);

    KeyStorm storm;
    // A run of one key; Up stops at `lowest` and Down at `highest`.
    const auto addRun = [&](std::int32_t lowest, std::int32_t highest) {
        KeyTap tap = kinds[kind(random)];
        if (tap.keysym == aLetter) {
            const int l = letter(random);
            tap.keysym = XK_a + static_cast<unsigned long>(l < XK_f - XK_a ? l : l + 1); // any letter but f
        }
        const int which = runKind(random);
        const int run = which == 0 ? shortRun(random) : which == 1 ? mediumRun(random) : longRun(random);
        for (int i = 0; i < run; ++i) {
            const bool atBound = (tap.keysym == XK_Up && storm.interval <= lowest) ||
                                 (tap.keysym == XK_Down && storm.interval >= highest);
            if (atBound)
                break;
            storm.add(tap);
        }
    };
    while (storm.events < minimumEvents / 5)
        addRun(0, 6);
    while (storm.interval < 7)
        storm.add({XK_Down, false});
    storm.liftedAt = storm.events;
    while (storm.events < minimumEvents)
        addRun(2, 12);
    // An odd number of each, so a toggle on release or on Shift+f shows at the end.
    if (storm.fTaps % 2 == 0)
        storm.add({XK_f, false});
    if (storm.shiftFTaps % 2 == 0)
        storm.add({XK_f, true});
    // End above every value the interval took: once the program uses it, it has
    // handled every key before Escape.
    const std::int32_t above = storm.highest + 1;
    while (storm.interval < above)
        storm.add({XK_Down, false});
    return storm;
}

} // namespace testsupport
