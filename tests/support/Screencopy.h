// What a wlroots compositor's output shows (sway, phoc: wlr-screencopy),
// taken with grim, in the output's pixels.
#pragma once

#include "WaylandCompositor.h"
#include "XClient.h"

#include <optional>

namespace testsupport {

// Nothing where grim is not installed; throws when it fails.
std::optional<Image> screencopy(const WaylandCompositor& compositor);

} // namespace testsupport
