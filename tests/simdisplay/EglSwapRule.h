// How the simulated display's EGL side treats a swap interval: every one
// honoured, as NVIDIA's driver does, or held by at most a maximum that
// eglGetConfigAttrib reports as EGL_MAX_SWAP_INTERVAL, as Mesa's Wayland EGL
// does with 1. Pure, for SimEgl.cpp and its tests.
#pragma once

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

namespace simdisplay {

struct EglSwapRule {
    std::optional<int> maximum; // nothing: every interval is honoured

    // What EGL_MAX_SWAP_INTERVAL reads: the largest EGLint when there is no maximum.
    int reportedMaximum() const { return maximum.value_or(INT_MAX); }
    // The interval a swap asked for `requested` is held by: clamped to the
    // config's range, whose minimum is 0 (no wait), as EGL clamps it.
    int heldBy(int requested) const { return std::clamp(requested, 0, reportedMaximum()); }
};

// The rule SWAPMETER_SIM_EGL_MAX_INTERVAL's text chooses: unset or empty, none;
// a whole number from 1 up, that maximum; anything else is no rule (nothing).
inline std::optional<EglSwapRule> eglSwapRule(const char* text)
{
    if (!text || !*text)
        return EglSwapRule{};
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > INT_MAX)
        return std::nullopt;
    return EglSwapRule{static_cast<int>(value)};
}

} // namespace simdisplay
