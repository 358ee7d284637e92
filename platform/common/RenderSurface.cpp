// What RenderSurface does alike on every window system: its state lives in
// each one's Native (RenderSurfaceNative.h of the backend being built), whose
// context, width and height these read.
#include "RenderSurfaceNative.h"

namespace Producer {

RenderSurface::RenderSurface() : _native(std::make_unique<Native>()) {}

void RenderSurface::useBorder(bool flag)
{
    _useBorder = flag;
}

bool RenderSurface::isRealized() const
{
    return _native->context != nullptr;
}

const std::string& RenderSurface::getRealizeError() const
{
    return _realizeError;
}

const RenderSurface::Native& RenderSurface::native() const
{
    return *_native;
}

unsigned int RenderSurface::getWindowWidth() const
{
    return _native->width;
}

unsigned int RenderSurface::getWindowHeight() const
{
    return _native->height;
}

} // namespace Producer
