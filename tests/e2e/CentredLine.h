// Whether the program's picture is centred in a rectangle of the screen (its
// window, or the output a compositor shows it on): the line is where the
// camera puts it in a viewport of that size.
#pragma once

#include <XClient.h>

#include <osg/Matrixd>
#include <osgUtil/SceneView>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

// Where the camera puts the line: main's view from (0, -2, 0) at the origin,
// through the scene view's default projection, stretched over the window.
// Seen from there, the line's length gives its depth, and its depth how far
// from the window's centre column it can be: at the centre when it faces the
// camera, farther as it turns away. Nearer than the window's height can show
// (the front half of its circle), it fills every row and its depth is unknown.
class LineModel {
public:
    LineModel()
    {
        osg::ref_ptr<osgUtil::SceneView> sceneView = new osgUtil::SceneView;
        sceneView->setDefaults(osgUtil::SceneView::HEADLIGHT | osgUtil::SceneView::COMPILE_GLOBJECTS_AT_INIT);
        const osg::Matrixd projection = sceneView->getProjectionMatrix();
        _xScale = projection(0, 0);
        _yScale = projection(1, 1);
    }

    // The line's distance from the window's centre column, in pixels, for a
    // line halfHeight pixels above and below the middle row.
    double offsetFromCentre(double halfHeight, int width, int height) const
    {
        // The line runs from z = -1 to 1 at depth 2 - cos(theta) from the eye.
        const double depth = _yScale * height / 2.0 / halfHeight;
        const double cosine = std::clamp(2.0 - depth, -1.0, 1.0);
        return _xScale * width / 2.0 * std::sqrt(1.0 - cosine * cosine) / depth;
    }

private:
    double _xScale = 0.0, _yScale = 0.0;
};

enum class Verdict {
    unreadable, // not one vertical segment: a frame torn by the screenshot
    tooNear,    // it fills every row, so its depth cannot be told
    centred,
    misplaced,
};

struct LineCheck {
    Verdict verdict = Verdict::unreadable;
    double offset = 0.0; // where the camera puts it, pixels from the centre column
    std::string seen;
};

// The line in a screenshot of the window alone, leaving out a square corner
// of `ignoredCorner` pixels at its top-left, which the line never reaches.
inline LineCheck checkLine(const testsupport::Image& window, const LineModel& model, int ignoredCorner)
{
    int left = window.width, right = -1, top = window.height, bottom = -1;
    std::vector<bool> litRow(static_cast<std::size_t>(window.height), false);
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x)
            if (window.at(x, y) != 0 && (x >= ignoredCorner || y >= ignoredCorner)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                litRow[static_cast<std::size_t>(y)] = true;
            }
    LineCheck check;
    std::ostringstream seen;
    seen << "line at columns " << left << ".." << right << ", rows " << top << ".." << bottom << " of a "
         << window.width << "x" << window.height << " window";
    check.seen = seen.str();
    if (right < 0 || right - left > 2 ||
        !std::all_of(litRow.begin() + top, litRow.begin() + bottom + 1, [](bool lit) { return lit; }))
        return check;
    // As far above the window's middle row as below it.
    if (std::abs(top + bottom + 1 - window.height) > 4) {
        check.verdict = Verdict::misplaced;
        return check;
    }
    if (top == 0 && bottom == window.height - 1) {
        check.verdict = Verdict::tooNear;
        return check;
    }
    // A pixel of length either way, and two of column, for rasterisation.
    const double halfHeight = (bottom - top + 1) / 2.0;
    const double a = model.offsetFromCentre(halfHeight - 1.0, window.width, window.height);
    const double b = model.offsetFromCentre(halfHeight + 1.0, window.width, window.height);
    const double offset = std::abs((left + right + 1) / 2.0 - window.width / 2.0);
    check.offset = model.offsetFromCentre(halfHeight, window.width, window.height);
    const bool centred = offset >= std::min(a, b) - 2.0 && offset <= std::max(a, b) + 2.0;
    check.verdict = centred ? Verdict::centred : Verdict::misplaced;
    if (!centred)
        check.seen += ", " + std::to_string(offset) + " px from the centre where the camera puts it " +
                      std::to_string(check.offset);
    return check;
}

// Waits until the picture in `area` is centred: three readable frames in a
// row put the line where the camera would, one of them turned far enough
// from the camera for its column to tell. Returns nothing then, or what the
// last misplaced frame showed. The line needs half a turn at the most (about
// 3 s) to come round to the far side, where its depth shows.
inline std::optional<std::string> waitForCentredLine(testsupport::XClient& client, const testsupport::Rectangle& area,
                                                     std::chrono::milliseconds timeout, int ignoredCorner = 0)
{
    static const LineModel model;
    const auto until = std::chrono::steady_clock::now() + timeout;
    int inARow = 0;
    bool telling = false;
    std::string last = "no frame showed the line where it could be read";
    while (std::chrono::steady_clock::now() < until) {
        const LineCheck check = checkLine(client.screenshot(area), model, ignoredCorner);
        if (check.verdict == Verdict::misplaced) {
            inARow = 0;
            telling = false;
            last = check.seen;
        } else if (check.verdict == Verdict::centred) {
            ++inARow;
            telling = telling || check.offset >= 60.0;
            if (inARow >= 3 && telling)
                return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    return last;
}

} // namespace e2e
