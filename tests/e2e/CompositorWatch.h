// Whether a compositor a test started lived through the test: when it died,
// the test fails saying how, with the last lines of its log, so that what
// failed because of it is not read as the program's fault.
#pragma once

#include <WaylandCompositor.h>

#include <gtest/gtest.h>

namespace e2e {

inline void expectCompositorLived(testsupport::WaylandCompositor& compositor)
{
    if (const auto end = compositor.unexpectedEnd())
        ADD_FAILURE() << *end;
}

// Checks it when it goes, however the test ends: made after the compositor,
// so that it goes first.
class CompositorWatch {
public:
    explicit CompositorWatch(testsupport::WaylandCompositor& compositor) : _compositor(compositor) {}
    ~CompositorWatch() { expectCompositorLived(_compositor); }
    CompositorWatch(const CompositorWatch&) = delete;
    CompositorWatch& operator=(const CompositorWatch&) = delete;

private:
    testsupport::WaylandCompositor& _compositor;
};

} // namespace e2e
