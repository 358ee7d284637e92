// The overlay's rate as a screenshot shows it, read against every text the
// program's own Hud draws for rates around the expected one (ReferenceOverlay,
// on a private Xvfb of the program's window size), for any display the
// screenshots come from: the program's X server, or a Wayland compositor's
// output as its host shows it.
#pragma once

#include <OverlayCorner.h>
#include <ReferenceOverlay.h>
#include <XClient.h>
#include <XvfbServer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

// The overlay's corner and, to find the line passing through it, the middle row.
struct CornerShot {
    testsupport::Image corner;
    testsupport::LineColumns lineColumns;
};

// The overlay's corner of a window at `window` on the screen (overlayCorner),
// the line's columns counted from the window's left edge.
inline CornerShot grabCorner(testsupport::XClient& client, const testsupport::Rectangle& window)
{
    CornerShot shot;
    shot.corner = client.screenshot(testsupport::overlayCorner(window));
    shot.lineColumns = testsupport::lineColumnsInMiddleRow(
        client.screenshot({window.x, window.y + window.height / 2, window.width, 1}));
    return shot;
}

// Summed squared channel differences over the corner, leaving out the line's
// columns. The Hud's glyphs sit in its font's texture in one order, so the
// same text gives the same pixels; a display path (a compositor, a shallower
// screen) changes a few levels at glyph edges, another digit more, in more pixels.
inline long cornerDifference(const CornerShot& shot, const testsupport::Image& reference)
{
    long difference = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            if (shot.lineColumns.covers(x))
                continue;
            const std::uint32_t a = shot.corner.at(x, y), b = reference.at(x, y);
            for (int shift : {0, 8, 16}) {
                const long d = long((a >> shift) & 0xFF) - long((b >> shift) & 0xFF);
                difference += d * d;
            }
        }
    return difference;
}

// Every text from half the rate to one and a half times it, drawn once with
// the program's Hud on a display of its own of the program's window size: one
// frame's duration sets the text, and single frames may stray.
inline std::vector<std::pair<double, testsupport::Image>> overlayCandidates(double hz, int width, int height)
{
    testsupport::XvfbServer referenceServer{width, height};
    testsupport::ReferenceOverlay reference(referenceServer.displayName(), width / 4, height / 10);
    std::vector<std::pair<double, testsupport::Image>> candidates;
    if (!reference.realized())
        return candidates;
    for (long tenths = std::lround(hz * 5.0); tenths <= std::lround(hz * 15.0); ++tenths)
        candidates.emplace_back(tenths / 10.0, reference.corner(tenths / 10.0));
    return candidates;
}

// The overlay on screen read against the candidates, 30 times over many frames:
// each shown rate comes from one frame's duration, so the paced rate is what the
// typical frame shows, within 2.5 % (a tenth of a hertz at least); a third of
// the readings must show it.
inline void expectOverlayReads(const std::function<CornerShot()>& grab,
                               const std::vector<std::pair<double, testsupport::Image>>& candidates, double hz,
                               const std::function<void(const testsupport::Image&, const std::string&)>& save)
{
    const double tolerance = std::max(0.1, hz * 0.025) + 1e-9;
    constexpr int samples = 30;
    int paced = 0;
    std::ostringstream all; // every reading, for the failure message and the XML report
    for (int i = 0; i < samples; ++i) {
        const CornerShot shot = grab();
        long best = -1, second = -1;
        double bestRate = 0.0;
        for (const auto& [rate, image] : candidates) {
            const long d = cornerDifference(shot, image);
            if (best < 0 || d < best) {
                second = best;
                best = d;
                bestRate = rate;
            } else if (second < 0 || d < second) {
                second = d;
            }
        }
        // Read only when the shown text is one of those drawn here and clearly no
        // other: the nearest other text differs at least twice as much (measured:
        // 3 to 10 times). Rates outside the candidates stay unread.
        const bool read = best * 2 < second;
        all << (read ? std::to_string(bestRate).substr(0, 5) + " Hz" : "unread") << " (" << best << " vs " << second
            << ")\n";
        if (!read)
            save(shot.corner, "overlay-unread-" + std::to_string(i));
        paced += read && std::abs(bestRate - hz) <= tolerance;
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // spreads the readings over many frames
    }
    testing::Test::RecordProperty("readings", all.str());
    EXPECT_GE(paced * 3, samples) << "fewer than a third of the readings at " << hz << " +- " << tolerance
                                  << " Hz:\n" << all.str();
}

} // namespace e2e
