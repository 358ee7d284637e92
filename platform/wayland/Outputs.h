// The compositor's outputs, every one bound as it comes and dropped when it
// goes: their scale, mode and size in logical units (xdg_output's where the
// compositor offers it), and which of them the window's surface is on. The
// window draws for one of them (OutputChoice), and takes its size when the
// compositor leaves the size to it.
#pragma once

#include "OutputChoice.h"
#include "OwnedObject.h"

#include <cstdint>
#include <memory>
#include <vector>

struct wl_output;
struct wl_registry;

namespace platform::wayland {

class Outputs {
public:
    Outputs();
    ~Outputs();
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;

    // The registry's global `name`, a wl_output of `version`.
    void bind(wl_registry* registry, std::uint32_t name, std::uint32_t version);
    // xdg-output's manager, which the outputs bound before and after it use.
    void bindXdgOutputManager(wl_registry* registry, std::uint32_t name, std::uint32_t version);
    // The global `name` is gone; false when it was none of the outputs.
    bool remove(std::uint32_t name);

    // wl_surface.enter and .leave of the window's surface.
    void entered(wl_output* output);
    void left(wl_output* output);

    // The output the window draws for, its size and scale, from what the
    // outputs said as of their last done.
    OutputChoice choice() const;
    // What may have changed since the last call: the outputs the surface is
    // on, or what the outputs say of themselves (scale, size).
    struct Changes {
        bool entered = false;
        bool outputs = false;
    };
    Changes takeChanges();

private:
    friend struct OutputListeners;
    struct Output;
    void listenToXdgOutput(Output& output);

    // Freed in the reverse order of these members: the outputs, then the manager.
    OwnedObject<zxdg_output_manager_v1> _xdgOutputManager;
    std::vector<std::unique_ptr<Output>> _outputs;
    std::vector<wl_output*> _entered;
    Changes _changes;
};

} // namespace platform::wayland
