// RenderSurface over whichever window system's backend the build and the
// session give (WindowBackend.h).
#include <Producer/RenderSurface.h>

#include "WindowBackend.h"

namespace Producer {

RenderSurface::RenderSurface() = default;

RenderSurface::~RenderSurface() = default;

// Read when realize() makes the window; a later change does not reach an existing one.
void RenderSurface::useBorder(bool flag)
{
    _useBorder = flag;
}

// Both arguments are ignored. A call after success keeps the existing window; after a failure
// _backend is still null, so it tries again.
bool RenderSurface::realize(VisualChooser*, void*)
{
    if (!_backend)
        _backend = platform::realizeWindow(_useBorder, _realizeError);
    return isRealized();
}

bool RenderSurface::isRealized() const
{
    return _backend != nullptr;
}

const std::string& RenderSurface::getRealizeError() const
{
    return _realizeError;
}

unsigned int RenderSurface::getWindowWidth() const
{
    return _backend ? _backend->width() : 0;
}

unsigned int RenderSurface::getWindowHeight() const
{
    return _backend ? _backend->height() : 0;
}

void RenderSurface::swapBuffers()
{
    if (_backend)
        _backend->swapBuffers();
}

bool RenderSurface::isDestroyed() const
{
    // Also false before realize() has succeeded, so it does not tell whether there is a window;
    // isRealized() does.
    return _backend && _backend->destroyed();
}

// The surface keeps ownership.
platform::WindowBackend* RenderSurface::backend()
{
    return _backend.get();
}

const platform::WindowBackend* RenderSurface::backend() const
{
    return _backend.get();
}

} // namespace Producer
