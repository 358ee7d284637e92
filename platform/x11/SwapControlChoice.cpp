/*
 * Filters one fixed table of swap-control extensions against a display's extension string. Both
 * functions walk that table, so its order decides preference and message text alike.
 */
#include "SwapControlChoice.h"

#include "ExtensionList.h"

namespace platform::x11 {

namespace {
const GlxSwapControl preferred[] = {
    {GlxSwapFunction::ext, "GLX_EXT_swap_control", "glXSwapIntervalEXT"},
    {GlxSwapFunction::mesa, "GLX_MESA_swap_control", "glXSwapIntervalMESA"},
    {GlxSwapFunction::sgi, "GLX_SGI_swap_control", "glXSwapIntervalSGI"},
};
} // namespace

std::vector<GlxSwapControl> offeredSwapControls(const char* extensions)
{
    std::vector<GlxSwapControl> offered;
    // Table order wins: a string listing SGI before EXT still yields ext, then sgi.
    for (const GlxSwapControl& candidate : preferred)
        if (hasExtension(extensions, candidate.extension))
            offered.push_back(candidate);
    return offered;
}

std::string swapControlNames()
{
    std::string names;
    for (const GlxSwapControl& candidate : preferred)
        names += (names.empty() ? "" : ", ") + std::string(candidate.extension);
    return names;
}

} // namespace platform::x11
