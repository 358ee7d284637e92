#include "SizeChoice.h"

namespace platform::wayland {

namespace {
// Used when the compositor leaves the size to the window and no output says its own.
constexpr LogicalSize fallbackSize{640, 480};
// How long an output's new scale waits for the configure that should follow.
// A compositor sends it at once, but a busy one (sway on a loaded machine)
// can take more than 100 ms; until then the buffer keeps the old scale and
// the old logical size, so its pixels still match the output's.
constexpr std::chrono::milliseconds outputChangeWait{1000};
} // namespace

SizeStep chooseSize(const SizeState& state, const SizeNews& news)
{
    SizeStep step{state, std::nullopt};
    SizeState& next = step.state;
    // A configure of the size there is already says nothing new: mutter
    // sends one as an output's scale changes, before the one with the new
    // size, which the scale is to wait for.
    if (news.configure &&
        (news.configure->width != next.configuredWidth || news.configure->height != next.configuredHeight)) {
        next.configuredWidth = news.configure->width;
        next.configuredHeight = news.configure->height;
        next.stale = true;
    }
    if (news.preferredScaleChanged)
        next.stale = true;
    if (news.outputsChanged && !next.outputsChangedAt)
        next.outputsChangedAt = news.now;
    const bool ownSize = next.configuredWidth <= 0 || next.configuredHeight <= 0;
    const bool sizeAgrees = news.outputSize && news.outputSize->width == next.configuredWidth &&
                            news.outputSize->height == next.configuredHeight;
    if (next.outputsChangedAt &&
        (sizeAgrees || ownSize || news.now - *next.outputsChangedAt >= outputChangeWait))
        next.stale = true;
    if (news.enteredChanged && !next.outputsChangedAt)
        next.stale = true;
    if (!next.stale)
        return step;
    next.outputsChangedAt.reset();
    next.stale = false;
    const LogicalSize outputSize = news.outputSize.value_or(fallbackSize);
    SurfaceSize& size = step.size.emplace();
    size.logicalWidth = next.configuredWidth > 0 ? next.configuredWidth : outputSize.width;
    size.logicalHeight = next.configuredHeight > 0 ? next.configuredHeight : outputSize.height;
    OutputPixels output;
    if (news.outputSize && news.outputPixels)
        output = {news.outputSize->width, news.outputSize->height, news.outputPixels->width,
                  news.outputPixels->height};
    size.buffer = layoutBuffer(size.logicalWidth, size.logicalHeight, news.outputScale, news.preferredScale, output);
    return step;
}

} // namespace platform::wayland
