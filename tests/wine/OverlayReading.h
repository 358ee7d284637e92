// The overlay's corner of a screenshot read against texts drawn with the
// program's own Hud (testsupport::ReferenceOverlay): which rate it shows, if
// one clearly. Needs Image and the line's columns from OverlayCorner.h.
#pragma once

#include <OverlayCorner.h>
#include <XClient.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace winetest {

// Summed squared channel differences, the line's columns left out.
inline long difference(const testsupport::Image& shot, const testsupport::LineColumns& line, const testsupport::Image& reference)
{
    long sum = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            if (line.covers(x))
                continue;
            const std::uint32_t a = shot.at(x, y), b = reference.at(x, y);
            for (int shift : {0, 8, 16}) {
                const long d = long((a >> shift) & 0xFF) - long((b >> shift) & 0xFF);
                sum += d * d;
            }
        }
    return sum;
}

struct Reading {
    bool read = false; // one text clearly nearest
    double rate = 0.0;
    long best = -1, second = -1;
};

inline Reading readCorner(const testsupport::Image& shot, const std::vector<std::pair<double, testsupport::Image>>& texts)
{
    const testsupport::LineColumns line = testsupport::lineColumnsInMiddleRow(shot);
    Reading r;
    for (const auto& [rate, image] : texts) {
        const long d = difference(shot, line, image);
        if (r.best < 0 || d < r.best) {
            r.second = r.best;
            r.best = d;
            r.rate = rate;
        } else if (r.second < 0 || d < r.second) {
            r.second = d;
        }
    }
    // Glyphs land in the atlas in another order here than in the program, which
    // moves edge pixels by a few levels; another digit differs far more.
    r.read = r.best * 2 < r.second;
    return r;
}

} // namespace winetest
