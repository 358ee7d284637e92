#include "OutputChoice.h"

#include <algorithm>

namespace platform::wayland {

namespace {
struct Sizes {
    LogicalSize logical;
    std::optional<LogicalSize> pixels;
};

std::optional<Sizes> sizesOf(const OutputReport& o)
{
    // The odd transforms turn the output by 90 or 270 degrees.
    const bool turned = o.transform % 2 == 1;
    const LogicalSize pixels{turned ? o.modeHeight : o.modeWidth, turned ? o.modeWidth : o.modeHeight};
    const LogicalSize fromMode = logicalSizeFromMode(o.modeWidth, o.modeHeight, o.scale, o.transform);
    // xdg_output's size is the one to take (a fractional scale's included,
    // which is never smaller than the mode over the integer scale), unless it
    // is smaller: then it is of the output before its scale changed (sway
    // says the new scale first, and the old logical size once more).
    const bool stale = fromMode.width > 0 && (o.logicalWidth < fromMode.width || o.logicalHeight < fromMode.height);
    if (o.logicalWidth > 0 && o.logicalHeight > 0 && !stale) {
        Sizes sizes{{o.logicalWidth, o.logicalHeight}, std::nullopt};
        if (pixels.width > 0 && pixels.height > 0)
            sizes.pixels = pixels;
        return sizes;
    }
    if (fromMode.width > 0 && fromMode.height > 0)
        return Sizes{fromMode, std::nullopt};
    return std::nullopt;
}
} // namespace

LogicalSize logicalSizeFromMode(int modeWidth, int modeHeight, int scale, int transform)
{
    const int by = std::max(1, scale);
    const bool turned = transform % 2 == 1;
    return {(turned ? modeHeight : modeWidth) / by, (turned ? modeWidth : modeHeight) / by};
}

OutputChoice chooseOutput(const std::vector<OutputReport>& outputs)
{
    OutputChoice choice;
    const OutputReport* sizedBy = nullptr;
    std::optional<Sizes> sizes;
    const auto consider = [&](const OutputReport& o) {
        if (!sizes && (sizes = sizesOf(o)))
            sizedBy = &o;
    };
    std::vector<const OutputReport*> entered;
    for (const OutputReport& o : outputs)
        if (o.enteredAt >= 0)
            entered.push_back(&o);
    std::sort(entered.begin(), entered.end(),
              [](const OutputReport* a, const OutputReport* b) { return a->enteredAt < b->enteredAt; });
    for (const OutputReport* o : entered)
        consider(*o);
    for (const OutputReport& o : outputs)
        consider(o);
    if (sizes) {
        choice.logicalSize = sizes->logical;
        choice.pixels = sizes->pixels;
    }
    int scale = 0;
    for (const OutputReport* o : entered)
        scale = std::max(scale, o->scale);
    if (entered.empty() && (sizedBy || !outputs.empty()))
        scale = sizedBy ? sizedBy->scale : outputs.front().scale;
    choice.scale = std::max(1, scale);
    return choice;
}

} // namespace platform::wayland
