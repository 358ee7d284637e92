#include "SwapControlChoice.h"

#include "ExtensionList.h"

namespace platform::x11 {

std::vector<GlxSwapControl> offeredSwapControls(const char* extensions)
{
    static const GlxSwapControl preferred[] = {
        {GlxSwapFunction::ext, "GLX_EXT_swap_control", "glXSwapIntervalEXT"},
        {GlxSwapFunction::mesa, "GLX_MESA_swap_control", "glXSwapIntervalMESA"},
        {GlxSwapFunction::sgi, "GLX_SGI_swap_control", "glXSwapIntervalSGI"},
    };
    std::vector<GlxSwapControl> offered;
    for (const GlxSwapControl& candidate : preferred)
        if (hasExtension(extensions, candidate.extension))
            offered.push_back(candidate);
    return offered;
}

} // namespace platform::x11
