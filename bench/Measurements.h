// The bench's three measurements on the private screens: frame rates unpaced,
// fresh starts (exec to first frame, peak RSS), and pacing on the simulated
// display; each adds its figures to Results.
#pragma once

#include "Options.h"
#include "Pacing.h"
#include "PrivateScreens.h"

#include <string>
#include <vector>

namespace bench {

struct Results {
    std::vector<double> fps[3];   // by subject, one per round
    std::vector<double> ratio[3]; // frame time over the bare loop's in the same round
    double rssMiB[3] = {};
    long overlayPixels[3] = {};
    std::vector<double> firstFrameMs;
    std::vector<double> bareFirstFrameMs; // the floor: context creation and one clear
    std::vector<double> startRssMiB;
    Pacing pacing[3];
    std::string renderer;
};

void measureUnpaced(const Options& options, PrivateScreens& screens, Results& results);
void measureStarts(const Options& options, PrivateScreens& screens, Results& results);
void measurePacing(const Options& options, PrivateScreens& screens, Results& results);

} // namespace bench
